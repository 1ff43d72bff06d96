#pragma once
// Shared pieces of the editor tests: processors made as the standalone application or a
// plug-in host makes them, finding controls by what the user sees (tooltips, texts),
// recorders standing in for the dialogs, scratch folders, and a pair of processors
// strung once per test suite.

#include "UiTestSupport.h"

#include "DulvaneSingleEditor.h"
#include "processor/DulvaneSingleProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace editortest {

using uitest::findChild;

inline constexpr float pi = juce::MathConstants<float>::pi;

inline std::unique_ptr<DulvaneSingleProcessor> makeProcessor(bool standalone)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                            : juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<DulvaneSingleProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

inline bool waitForBuild(StringBank& bank)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (bank.latest.load() == nullptr || bank.building.load()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline void setParameter(DulvaneSingleProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

inline float rawParameter(DulvaneSingleProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue(id)->load();
}

template <typename T = juce::Component>
T* withTooltip(juce::Component& root, const juce::String& tooltip)
{
    return findChild<T>(root, [&](T& c) {
        auto* client = dynamic_cast<juce::SettableTooltipClient*>(&c);
        return client != nullptr && client->getTooltip() == tooltip;
    });
}

inline juce::Button* buttonWithText(juce::Component& root, const juce::String& text)
{
    return findChild<juce::Button>(root, [&](juce::Button& b) { return b.getButtonText() == text; });
}

inline juce::Label* labelAt(juce::Component& root, const juce::String& text, int x)
{
    return findChild<juce::Label>(root, [&](juce::Label& l) { return l.getText() == text && l.getX() == x; });
}

// Records what the editor asks of its dialogs and answers when told.
struct DialogRecorder {
    std::vector<DulvaneSingleEditor::FileRequest> fileRequests;
    std::function<void(const juce::File&)> answerFile;
    std::vector<juce::PopupMenu> menus;
    std::function<void(int)> answerMenu;
    std::vector<std::pair<juce::String, juce::String>> warnings;

    void attach(DulvaneSingleEditor& editor)
    {
        editor.dialogs.chooseFile = [this](const DulvaneSingleEditor::FileRequest& request,
                                           std::function<void(const juce::File&)> answer) {
            fileRequests.push_back(request);
            answerFile = std::move(answer);
        };
        editor.dialogs.showMenu = [this](const juce::PopupMenu& menu, std::function<void(int)> answer) {
            menus.push_back(menu);
            answerMenu = std::move(answer);
        };
        editor.dialogs.showWarning = [this](const juce::String& title, const juce::String& message) {
            warnings.emplace_back(title, message);
        };
    }
};

struct ScratchFolder {
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("dulvane-editor-test", {}, false);
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
    juce::File write(const juce::String& name, const juce::String& text) const
    {
        auto file = folder.getChildFile(name);
        file.replaceWithText(text);
        return file;
    }
};

// Two processors, standalone and plug-in, prepared at 48 kHz and strung once for a suite.
struct PreparedProcessors : testing::Test {
    static inline std::unique_ptr<DulvaneSingleProcessor> standalone, plugin;

    static void SetUpTestSuite()
    {
        standalone = makeProcessor(true);
        plugin = makeProcessor(false);
        standalone->prepareToPlay(48000.0, 512);
        plugin->prepareToPlay(48000.0, 512);
    }
    static void TearDownTestSuite()
    {
        standalone.reset();
        plugin.reset();
    }
    void SetUp() override
    {
        ASSERT_TRUE(waitForBuild(standalone->bank));
        ASSERT_TRUE(waitForBuild(plugin->bank));
    }
};

}  // namespace editortest
