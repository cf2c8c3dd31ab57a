// libxml2 and libzip for the FMU host, loaded when the first FMU is opened: a
// run without FMUs does not map them, nor the libraries they need, at start-up.
#pragma once

#include <libxml/xmlreader.h>
#include <zip.h>

#include <string>

struct FmuLibraries {
    decltype(&::xmlReaderForFile) xmlReaderForFile;
    decltype(&::xmlTextReaderRead) xmlTextReaderRead;
    decltype(&::xmlTextReaderNodeType) xmlTextReaderNodeType;
    decltype(&::xmlTextReaderConstName) xmlTextReaderConstName;
    decltype(&::xmlTextReaderDepth) xmlTextReaderDepth;
    decltype(&::xmlTextReaderGetAttribute) xmlTextReaderGetAttribute;
    decltype(&::xmlFreeTextReader) xmlFreeTextReader;
    xmlFreeFunc xmlFree;  // what frees the strings libxml2 hands out

    decltype(&::zip_open) zip_open;
    decltype(&::zip_discard) zip_discard;
    decltype(&::zip_strerror) zip_strerror;
    decltype(&::zip_error_init_with_code) zip_error_init_with_code;
    decltype(&::zip_error_strerror) zip_error_strerror;
    decltype(&::zip_error_fini) zip_error_fini;
    decltype(&::zip_get_num_entries) zip_get_num_entries;
    decltype(&::zip_stat_init) zip_stat_init;
    decltype(&::zip_stat_index) zip_stat_index;
    decltype(&::zip_file_get_external_attributes) zip_file_get_external_attributes;
    decltype(&::zip_fopen_index) zip_fopen_index;
    decltype(&::zip_fread) zip_fread;
    decltype(&::zip_file_strerror) zip_file_strerror;
    decltype(&::zip_fclose) zip_fclose;
};

// Both libraries, loaded on the first call; null with the reason in error when
// either cannot be loaded.
const FmuLibraries* LoadFmuLibraries(std::string& error);
