// The standalone application: the framework's standalone window and plug-in holder (main
// window, "Options" menu, audio and MIDI device settings, the saved state between runs),
// set up as the framework's own standalone application does, plus the JACK MIDI input,
// which follows the audio device: open while the device is JACK, closed otherwise.

#include "JackMidiInput.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
// The framework's standalone window, after the modules it builds on.
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <cstdio>
#include <memory>

namespace {

class StandaloneApp final : public juce::JUCEApplication, private juce::ChangeListener, private juce::Timer {
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        properties.setStorageParameters(options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        window = std::make_unique<juce::StandaloneFilterWindow>(
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
            properties.getUserSettings(), false);
        // Where no device opens (no sound card, no server), the audio settings would show
        // an empty device type: offer the first the machine has, so that the player only
        // has to choose a device. The editor says that none is open until one is.
        auto& devices = window->getDeviceManager();
        if (devices.getCurrentAudioDevice() == nullptr && devices.getCurrentAudioDeviceType().isEmpty()
            && !devices.getAvailableDeviceTypes().isEmpty())
            devices.setCurrentAudioDeviceType(devices.getAvailableDeviceTypes()[0]->getTypeName(), true);
        window->getDeviceManager().addChangeListener(this);
        followAudioDevice();
        window->setVisible(true);
        startTimer(1000);  // notices a JACK server that went away
    }

    void shutdown() override
    {
        stopTimer();
        if (window != nullptr)
            window->getDeviceManager().removeChangeListener(this);
        jackMidi.reset();
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents()) {
            juce::Timer::callAfterDelay(100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        } else {
            quit();
        }
    }

private:
    void changeListenerCallback(juce::ChangeBroadcaster*) override { followAudioDevice(); }
    void timerCallback() override
    {
        if (jackMidi != nullptr && jackMidi->serverWentAway())
            followAudioDevice();
    }

    // Opens the JACK MIDI input while the audio device is JACK, closes it otherwise (also
    // when its server went away; a new device on a new server opens it again).
    void followAudioDevice()
    {
        if (jackMidi != nullptr && jackMidi->serverWentAway())
            jackMidi.reset();
        auto* device = window != nullptr ? window->getDeviceManager().getCurrentAudioDevice() : nullptr;
        const bool onJack = device != nullptr && device->getTypeName() == "JACK";
        if (!onJack) {
            jackMidi.reset();
            return;
        }
        if (jackMidi != nullptr)
            return;
        juce::String error;
        jackMidi = JackMidiInput::open(getApplicationName() + " MIDI", error);
        if (jackMidi == nullptr)
            std::fprintf(stderr, "%s: no JACK MIDI input: %s\n", getApplicationName().toRawUTF8(), error.toRawUTF8());
    }

    juce::ApplicationProperties properties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    std::unique_ptr<JackMidiInput> jackMidi;  // closed before the window and its processor go
};

}  // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
