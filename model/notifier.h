// How the model shows a message to the user. The desktop program installs a
// notifier that opens a message box; the default prints to standard error.
#pragma once

#include <string>

enum class MessageIcon { Exclamation, Information, Error };

class Notifier {
  public:
    virtual ~Notifier() = default;
    virtual void ShowMessage(const std::string& text, const std::string& caption,
                             MessageIcon icon) = 0;
};

// Writes "caption: text" to standard error.
class StderrNotifier : public Notifier {
  public:
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override;
};

// The process-wide stderr notifier, used until a caller installs its own.
Notifier& DefaultNotifier();
