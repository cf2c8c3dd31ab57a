/*
 * Start opens the file before handing it over and raising the flag. Stop lowers the flag and
 * detaches before closing, so the writer is never left holding a closed handle.
 */
#include "shell/run_log_session.h"

#include "shell/animation_export.h"

bool RunLogSession::start(const std::string& chosenPath) {
    stop();
    if (!file_.open(chosenPath)) return false;
    attach_(file_.handle());
    loop_.setLogging(true);
    return true;
}

bool RunLogSession::stop() {
    if (!file_.isOpen()) return true;
    loop_.setLogging(false);
    attach_(nullptr);
    return file_.close();
}

std::string RunLogSession::exportSource() const {
    return file_.lastPath().empty() ? kDefaultExportLog : file_.lastPath();
}
