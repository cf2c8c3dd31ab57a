#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// Turns a run log into "WRLAnimation.wrl": a copy of the scenery with a time
// sensor, interpolators that replay the vehicle's and wheels' motion, a chase
// viewpoint, a script and the routes between them.

constexpr int kAnimationSamples = 1000;
constexpr int kAnimationValues = 24;
using AnimationSample = std::array<float, kAnimationValues>;

// Where the export reads its log when none was chosen in this run.
constexpr const char* kDefaultExportLog = "MyScenes/Mercedez.csv";

// Samples of a run log's text: the first line (through the first line feed) is
// dropped, then every tenth line of the rest is one sample (rows 11, 21, ...);
// when the text ends early the last line read repeats. Always 1000 samples.
std::vector<AnimationSample> ReadAnimationSamples(std::string_view logText);

// Keys of the interpolators: (t_i - t_0) / (t_999 - t_0). When the first and last
// times are equal (or the span is not finite), or the times go backwards (the log
// holds a reset), the keys follow the row order, i / 999.
std::vector<float> AnimationKeys(const std::vector<AnimationSample>& samples);
// True when the sample times never go backwards.
bool TimesAscend(const std::vector<AnimationSample>& samples);

// Rewrites the relative addresses of a VRML world (the "url" fields, every field
// whose name ends in "Url", and EXTERNPROTO addresses) so that they resolve from
// `toFolder` as they did from `fromFolder`. Addresses with a scheme, absolute
// paths and "#name" addresses stay as they are.
std::string RebaseAddresses(const std::string& world, const std::string& fromFolder,
                            const std::string& toFolder);

struct AnimationExportRequest {
    std::string logPath;
    std::string sceneryPath;
    std::string outputPath = "WRLAnimation.wrl";
    float geometryScale = 1.0f;
    int vehicleIndex = 0;
};

// Writes the animation file. Returns an empty string on success, else what failed.
// The scenery's addresses are rebased onto the output's folder. `note`, when
// given, receives what the user should know about a written file (or stays empty).
std::string ExportAnimation(const AnimationExportRequest& request, std::string* note = nullptr);
