// A reader of Windows PE images (DLLs and programs, 32-bit and 64-bit): the
// headers, the sections, the export and import tables, read from the file as
// the Windows loader reads them, and the version resource as a file's
// properties show it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gx::wintest {

struct pe_section {
    std::string name;
    std::uint32_t rva;
    std::uint32_t virtual_size;
    std::uint32_t raw_offset;
    std::uint32_t raw_size;
    std::uint32_t
        characteristics; // IMAGE_SCN_MEM_READ 0x40000000, _WRITE 0x80000000, _EXECUTE 0x20000000
};

struct pe_export_name {
    std::string name;
    std::uint32_t ordinal; // biased: what GetProcAddress(MAKEINTRESOURCE(n)) takes
};

struct pe_import {
    std::string dll;
    std::string name;      // empty when imported by ordinal
    std::uint32_t iat_rva; // where the loader writes the address
};

// The version resource (VS_VERSIONINFO): its fixed part and the texts of its
// string tables.
struct pe_version_info {
    std::array<std::uint16_t, 4> file_version{}; // MAJOR, MINOR, PATCH, 0
    std::array<std::uint16_t, 4> product_version{};
    std::uint32_t file_type = 0;                // VFT_APP 1, VFT_DLL 2
    std::map<std::string, std::string> strings; // "FileVersion" -> "MAJOR.MINOR.PATCH", ... (ASCII)
};

class pe_image {
  public:
    static pe_image load(const std::string& path); // throws std::runtime_error
    explicit pe_image(std::vector<std::uint8_t> file);

    bool is_64_bit() const { return is64_; }
    std::uint16_t machine() const { return machine_; }
    std::uint16_t characteristics() const { return characteristics_; }
    std::uint64_t image_base() const { return image_base_; }
    std::uint32_t size_of_image() const { return size_of_image_; }
    std::uint32_t entry_rva() const { return entry_rva_; }
    const std::vector<pe_section>& sections() const { return sections_; }

    // Export table: the module name it records, the ordinal base, the
    // function addresses (index = ordinal - base) and the names in the
    // order of the name table.
    const std::string& export_module_name() const { return export_module_; }
    std::uint32_t ordinal_base() const { return ordinal_base_; }
    const std::vector<std::uint32_t>& export_rvas() const { return export_rvas_; }
    const std::vector<pe_export_name>& export_names() const { return export_names_; }
    // As GetProcAddress resolves them; 0 when there is no such export.
    std::uint32_t export_rva(const std::string& name) const;
    std::uint32_t export_rva(std::uint32_t ordinal) const;

    const std::vector<pe_import>& imports() const { return imports_; }

    // The version resource (type RT_VERSION, its first name and language);
    // none when the image has no such resource. Throws std::runtime_error
    // when it is malformed.
    std::optional<pe_version_info> version_info() const;

    // The image as the loader lays it out at its base: size_of_image bytes.
    std::vector<std::uint8_t> mapped() const;

  private:
    std::uint32_t offset_of(std::uint32_t rva, std::uint32_t size) const;
    std::uint16_t u16(std::size_t off) const;
    std::uint32_t u32(std::size_t off) const;
    std::uint64_t u64(std::size_t off) const;
    std::string string_at_rva(std::uint32_t rva) const;

    std::vector<std::uint8_t> file_;
    bool is64_ = false;
    std::uint16_t machine_ = 0;
    std::uint16_t characteristics_ = 0;
    std::uint64_t image_base_ = 0;
    std::uint32_t size_of_image_ = 0;
    std::uint32_t size_of_headers_ = 0;
    std::uint32_t entry_rva_ = 0;
    std::vector<pe_section> sections_;
    std::string export_module_;
    std::uint32_t ordinal_base_ = 0;
    std::vector<std::uint32_t> export_rvas_;
    std::vector<pe_export_name> export_names_;
    std::vector<pe_import> imports_;
    std::uint32_t resource_rva_ = 0;
};

} // namespace gx::wintest
