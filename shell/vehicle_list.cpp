/*
 * Lists vehicle names from world text: for each "DEF CAR" it takes the first word written after
 * the next '#', keeping at most `kMaxVehicleNames`, then marks the first listed name accepted by
 * `StartsWithNoCase` against the wanted name. `ReadVehicleNames` only loads the file and hands its
 * text to the scan.
 */
#include "shell/vehicle_list.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "shell/dialog_text.h"

namespace {

bool IsBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

VehicleList ScanVehicleNames(const std::string& text, const std::string& vehicleName) {
    VehicleList list;
    // Restarting at hit + 1 finds every occurrence, including ones that begin inside an earlier
    // match.
    for (size_t hit = text.find("DEF CAR"); hit != std::string::npos;
         hit = text.find("DEF CAR", hit + 1)) {
        if (static_cast<int>(list.names.size()) >= kMaxVehicleNames) break;
        const size_t hash = text.find('#', hit);
        const size_t from = hash == std::string::npos ? 0 : hash + 1;
        const std::string window = text.substr(from, 100);
        size_t b = 0;
        while (b < window.size() && IsBlank(window[b])) ++b;
        size_t e = b;
        while (e < window.size() && !IsBlank(window[e]) && e - b < 29) ++e;
        list.names.push_back(window.substr(b, e - b));
    }
    for (size_t k = 0; k < list.names.size(); ++k) {
        // Only the first matching entry is kept; match stays -1 if none match.
        if (StartsWithNoCase(list.names[k], vehicleName)) {
            list.match = static_cast<int>(k);
            break;
        }
    }
    return list;
}

bool ReadVehicleNames(const std::string& worldPath, const std::string& vehicleName,
                      VehicleList& list) {
    std::ifstream in(worldPath, std::ios::binary);
    // On failure `list` is left unchanged.
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    list = ScanVehicleNames(text.str(), vehicleName);
    return true;
}
