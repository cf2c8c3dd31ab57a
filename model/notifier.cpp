/*
 * The default notifier prints each message as one line, "caption: text", on standard error and
 * ignores the icon.
 */
#include "notifier.h"

#include <cstdio>

void StderrNotifier::ShowMessage(const std::string& text, const std::string& caption,
                                 MessageIcon /*icon*/) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

Notifier& DefaultNotifier() {
    static StderrNotifier notifier;
    return notifier;
}
