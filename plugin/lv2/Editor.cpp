#include "lv2/Editor.h"

namespace lv2plugin {

Editor::Editor(Instance& owner, LV2UI_Write_Function writeFunction, LV2UI_Controller hostController,
               void* parentWindow, const LV2UI_Resize* resize, const LV2UI_Touch* touchFeature, LV2UI_Widget* widget)
    : instance(owner),
      write(writeFunction),
      controller(hostController),
      hostResize(resize),
      touch(touchFeature),
      editor(owner.processor().createEditorIfNeeded()),
      changedElsewhere(new std::atomic<bool>[static_cast<size_t>(owner.processor().getParameters().size())]{})
{
    if (editor == nullptr)
        return;
    setSize(editor->getWidth(), editor->getHeight());
    addAndMakeVisible(*editor);
    setOpaque(true);
    setVisible(false);
    addToDesktop(0, parentWindow);
    editor->addComponentListener(this);
    *widget = getWindowHandle();
    setVisible(true);
    instance.processor().addListener(this);
    requestResize();
    // Settings the host's controls do not show (a session saved before the plug-in had
    // ports restores into the processor alone): the host learns them now.
    const auto& parameters = instance.processor().getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
            ranged != nullptr && ranged->convertFrom0to1(ranged->getValue()) != instance.portValue(i))
            writeToHost(i);
}

Editor::~Editor()
{
    instance.processor().removeListener(this);
    if (editor != nullptr) {
        editor->removeComponentListener(this);
        instance.processor().editorBeingDeleted(editor.get());
    }
}

int Editor::idle()
{
    messages.runPending();
    const int count = instance.processor().getParameters().size();
    for (int i = 0; i < count; ++i)
        if (changedElsewhere[static_cast<size_t>(i)].exchange(false))
            writeToHost(i);
    return 0;
}

int Editor::resizeFromHost(int width, int height)
{
    const juce::ScopedValueSetter<bool> fromHost(resizingForHost, true);
    setSize(width, height);
    return 0;
}

void Editor::writeToHost(int parameterIndex)
{
    auto* parameter = instance.processor().getParameters()[parameterIndex];
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
    if (ranged == nullptr || write == nullptr)
        return;
    const float value = ranged->convertFrom0to1(ranged->getValue());
    write(controller, Instance::portOfParameter(parameterIndex), sizeof(float), 0, &value);
}

void Editor::audioProcessorParameterChanged(juce::AudioProcessor*, int parameterIndex, float)
{
    if (!juce::isPositiveAndBelow(parameterIndex, instance.processor().getParameters().size()))
        return;
    if (!juce::MessageManager::existsAndIsCurrentThread()) {
        changedElsewhere[static_cast<size_t>(parameterIndex)] = true;  // written at the next idle call
        return;
    }
    // A change that came from the host's port goes no further.
    if (!instance.isPublishingPortChanges())
        writeToHost(parameterIndex);
}

void Editor::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int parameterIndex)
{
    if (touch != nullptr && juce::MessageManager::existsAndIsCurrentThread())
        touch->touch(touch->handle, Instance::portOfParameter(parameterIndex), true);
}

void Editor::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int parameterIndex)
{
    if (touch != nullptr && juce::MessageManager::existsAndIsCurrentThread())
        touch->touch(touch->handle, Instance::portOfParameter(parameterIndex), false);
}

void Editor::resized()
{
    // Only the host's resize moves the editor: its own resize has already set this size.
    if (editor != nullptr && resizingForHost)
        editor->setBoundsConstrained(getLocalBounds());
}

void Editor::componentMovedOrResized(juce::Component&, bool, bool wasResized)
{
    if (wasResized && !resizingForHost)
        requestResize();
}

void Editor::requestResize()
{
    if (editor == nullptr)
        return;
    setSize(editor->getWidth(), editor->getHeight());
    if (hostResize != nullptr && hostResize->ui_resize != nullptr)
        hostResize->ui_resize(hostResize->handle, editor->getWidth(), editor->getHeight());
}

}  // namespace lv2plugin
