#pragma once
// The framework's message loop inside an LV2 host. While a plug-in instance lives, the
// framework's message thread runs on a thread of its own (the processor's loaders and
// timers post to it); while the editor is open, the host's user-interface thread takes it
// over and runs its messages at each idle call, as the editor's window needs. Both are
// shared by every instance in the host's process and kept by the framework's own classes.

#include <memory>

namespace lv2plugin {

/// Keeps the framework's message thread running for as long as it lives.
class MessageThreadUse {
public:
    MessageThreadUse();
    ~MessageThreadUse();

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
};

/// While it lives, the thread that made it is the framework's message thread and the
/// framework's own message thread is stopped.
class HostDrivenMessages {
public:
    HostDrivenMessages();
    ~HostDrivenMessages();

    /// Runs every message waiting for the message thread.
    void runPending();

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
};

}  // namespace lv2plugin
