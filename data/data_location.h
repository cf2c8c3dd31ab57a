#pragma once

#include <string>

// Where the programs find the bundled data (demo world and scene, vehicle
// definition, object library) and the user manual. An installed program looks
// next to itself first (<prefix>/bin/../share/zavo, so a moved prefix still
// works), then in $ZAVO_HOME, then in the source tree it was built from.

// The folder of the running program; empty when it cannot be told.
std::string ProgramFolder();

// The installed data folder beside the running program; empty when there is none.
std::string InstalledDataFolder();

// The bundled data folder, as above; never empty.
std::string BundledDataFolder();

// The folder of the HTML manual (index.html): installed beside the program,
// else $ZAVO_HOME/docs, else the source tree's docs folder.
std::string UserManualFolder();
