// Small scenes and libraries for the world writer tests.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "world_writer.h"

inline size_t CountOf(std::string_view text, std::string_view needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

// The text between the first `from` and the following `to` (both included).
inline std::string Piece(const std::string& text, const std::string& from, const std::string& to) {
    const size_t a = text.find(from);
    if (a == std::string::npos) return "";
    const size_t b = text.find(to, a + from.size());
    if (b == std::string::npos) return "";
    return text.substr(a, b + to.size() - a);
}

// Sources with one road type (width 7, sampling length 2) and no vehicles folder.
inline WorldSources TestSources(double width = 7.0, double sampling = 2.0) {
    WorldSources s;
    s.libraryFolder = "/lib/";
    s.skyboxName = "Images/side0.jpg";
    s.library.roads[0].name = "Asphalt";
    s.library.roads[0].file = "Images/asphalt.jpg";
    s.library.roads[0].size[0] = width;
    s.library.roads[0].size[1] = sampling;
    s.library.buildings[0].name = "House";
    s.library.buildings[0].file = "Buildings/house.wrl";
    s.producedAt = 0;
    return s;
}

inline void SetRoad(SceneDocument& doc, int road,
                    std::initializer_list<std::pair<double, double>> points) {
    int k = 0;
    for (auto [x, y] : points) doc.roads[road][k++] = {x, y, 0.0, 0, 0};
    doc.roadPointCounts[road] = k;
}
