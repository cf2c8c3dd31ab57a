#include "view/view_messages.h"

#include <cstdio>

void ViewMessages::Report(const std::string& message) {
    // Bounded, so that a world with a million distinct faults cannot grow it forever.
    if (seen_.size() > 1000 || !seen_.insert(message).second) return;
    if (sink_) {
        sink_(message);
    } else {
        std::fprintf(stderr, "zavo view: %s\n", message.c_str());
    }
}
