// The framework's message-thread classes need its X11 window system declared, which its
// GUI module shows only to a file that asks for it before including the module.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include "lv2/MessageLoop.h"

namespace lv2plugin {

struct MessageThreadUse::Shared {
    juce::SharedResourcePointer<juce::MessageThread> thread;
};

MessageThreadUse::MessageThreadUse() : shared(std::make_unique<Shared>()) {}
MessageThreadUse::~MessageThreadUse() = default;

struct HostDrivenMessages::Shared {
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> loop;
};

HostDrivenMessages::HostDrivenMessages() : shared(std::make_unique<Shared>()) {}
HostDrivenMessages::~HostDrivenMessages() = default;

void HostDrivenMessages::runPending()
{
    shared->loop->processPendingEvents();
}

}  // namespace lv2plugin
