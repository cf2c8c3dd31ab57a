// zavo-window: the simulator's window. Users start it as `zavo`, which hands over
// to this program when --headless is not given.
#include "shell/gui/desktop_app.h"

int main(int argc, char** argv) {
    return RunDesktop(argc, argv);
}
