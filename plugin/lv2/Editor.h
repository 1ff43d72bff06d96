#pragma once
// The plug-in's user interface for LV2 hosts: the instrument's own editor, embedded in the
// window the host gives (an X11 UI), reaching the processor through the host's
// instance-access feature. A parameter the editor changes is written to its control port
// through the host, between the host's touch calls when it offers them, so the host shows
// and records it as if its own control had moved; on opening, every setting the host's
// controls do not show yet is written too.
//
// Threads: the host's user-interface thread, which also runs the framework's message loop
// while the editor is open (the host's idle calls drive it).

#include "lv2/Instance.h"

#include <lv2/ui/ui.h>

#include <atomic>
#include <memory>
#include <vector>

namespace lv2plugin {

class Editor : private juce::Component, private juce::ComponentListener, private juce::AudioProcessorListener {
public:
    Editor(Instance& instance, LV2UI_Write_Function write, LV2UI_Controller controller, void* parentWindow,
           const LV2UI_Resize* hostResize, const LV2UI_Touch* touch, LV2UI_Widget* widget);
    ~Editor() override;

    /// The host's idle call: runs the framework's pending messages, then writes to the host
    /// the values the processor took from elsewhere than this thread (a state restored while
    /// the editor is open).
    int idle();

    /// The host resizes the window.
    int resizeFromHost(int width, int height);

private:
    void writeToHost(int parameterIndex);
    void requestResize();
    void resized() override;
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
    void componentMovedOrResized(juce::Component&, bool, bool wasResized) override;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int parameterIndex, float) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int parameterIndex) override;

    // Made first: from here on this thread is the framework's message thread.
    HostDrivenMessages messages;
    Instance& instance;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Resize* hostResize;
    const LV2UI_Touch* touch;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<std::atomic<bool>[]> changedElsewhere;
    bool resizingForHost = false;
};

}  // namespace lv2plugin
