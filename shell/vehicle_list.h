#pragma once

#include <string>
#include <vector>

// The vehicle bodies of a scenery world: every "DEF CAR" with the name written
// in the comment after it ("DEF CAR0 ... # Mercedez").
constexpr int kMaxVehicleNames = 10;

struct VehicleList {
    std::vector<std::string> names;  // at most ten, in file order
    int match = -1;                  // entry beginning with the wanted name, or -1
};

// Scans world text; names beyond the tenth are ignored.
VehicleList ScanVehicleNames(const std::string& worldText, const std::string& vehicleName);
// Reads the file first; false when it cannot be opened.
bool ReadVehicleNames(const std::string& worldPath, const std::string& vehicleName,
                      VehicleList& list);
