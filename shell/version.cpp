/*
 * Reports which build is running: the package version, the GNU build id read from the loaded
 * executable's notes, and both with the About line for --version. BuildId hands an empty string to
 * dl_iterate_phdr. The callback FindBuildId appends hex digits to that string and then stops the
 * walk after the first object, so an empty result means the main program had no build id note.
 */
#include "shell/version.h"

#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstdio>

const char* PackageVersion() {
    return ZAVO_PACKAGE_VERSION;
}

namespace {

// Searches the main program's note segments (the first object dl_iterate_phdr lists).
int FindBuildId(dl_phdr_info* info, size_t, void* data) {
    auto* out = static_cast<std::string*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        // A note segment's address in memory is the object's load base plus the segment's virtual
        // address.
        const auto* p = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
        const unsigned char* end = p + ph.p_memsz;
        while (p + sizeof(ElfW(Nhdr)) <= end) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
            const unsigned char* name = p + sizeof(ElfW(Nhdr));
            // Name and description are each padded to 4 bytes. A name size of 4 ("GNU" and its
            // terminator) puts desc 4 bytes after the name, and a size of 5 would put it 8 bytes
            // after.
            const unsigned char* desc = name + ((note->n_namesz + 3) & ~3u);
            // A note whose description would run past the segment ends the scan of that segment.
            if (desc + note->n_descsz > end) break;
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 &&
                std::char_traits<char>::compare(reinterpret_cast<const char*>(name), "GNU", 4) ==
                    0) {
                char hex[3];
                // Each byte becomes two lowercase hex digits, so a 20-byte id gives 40 characters.
                // hex holds the two digits and the terminator.
                for (uint32_t k = 0; k < note->n_descsz; ++k) {
                    std::snprintf(hex, sizeof hex, "%02x", desc[k]);
                    out->append(hex);
                }
                // A nonzero return stops dl_iterate_phdr.
                return 1;
            }
            p = desc + ((note->n_descsz + 3) & ~3u);
        }
    }
    return 1;  // only the main program
}

}  // namespace

std::string BuildId() {
    std::string id;
    dl_iterate_phdr(FindBuildId, &id);
    return id.empty() ? "unknown" : id;
}

void PrintVersion(std::ostream& out) {
    out << kZavoVersionText << "\nzavo " << PackageVersion() << "\nbuild " << BuildId() << "\n";
}
