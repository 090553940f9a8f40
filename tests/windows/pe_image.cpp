/*
 * Parses a PE file held in memory. The constructor walks the DOS header, COFF header and optional
 * header, then the section table, the export directory and the import descriptors, and stores what
 * it finds; the version resource is parsed later, on demand, from the saved resource directory
 * RVA. Every read goes through u16, u32 and u64, which are little-endian and throw
 * std::runtime_error past the end of the file. offset_of turns each RVA into a file offset and
 * throws when no section holds the whole range. mapped() rebuilds the loaded layout from the
 * headers and the raw section data.
 */
#include "pe_image.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace gx::wintest {

pe_image pe_image::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return pe_image(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
}

std::uint16_t pe_image::u16(std::size_t off) const {
    // The wider reads are built from this one, so every byte read is bounds-checked; bytes are
    // little-endian, e.g. 4D 5A reads as 0x5A4D.
    if (off + 2 > file_.size()) throw std::runtime_error("PE: read past the end of the file");
    return static_cast<std::uint16_t>(file_[off] | file_[off + 1] << 8);
}

std::uint32_t pe_image::u32(std::size_t off) const {
    return u16(off) | static_cast<std::uint32_t>(u16(off + 2)) << 16;
}

std::uint64_t pe_image::u64(std::size_t off) const {
    return u32(off) | static_cast<std::uint64_t>(u32(off + 4)) << 32;
}

std::uint32_t pe_image::offset_of(std::uint32_t rva, std::uint32_t size) const {
    // Header addresses map one to one. Otherwise the range must lie within a section's raw data,
    // limited to the smaller of raw and virtual size. For example, a section at RVA 0x1000 with
    // raw offset 0x400 maps RVA 0x1234 to offset 0x634.
    if (rva + size <= size_of_headers_) return rva;
    for (const pe_section& s : sections_) {
        if (rva >= s.rva && rva + size <= s.rva + std::min(s.raw_size, s.virtual_size))
            return rva - s.rva + s.raw_offset;
    }
    throw std::runtime_error("PE: address outside the file's sections");
}

std::string pe_image::string_at_rva(std::uint32_t rva) const {
    std::string s;
    // Only the first byte goes through offset_of; the string then runs to a NUL or the end of the
    // file.
    for (std::size_t off = offset_of(rva, 1); off < file_.size() && file_[off] != 0; ++off) {
        s.push_back(static_cast<char>(file_[off]));
    }
    return s;
}

pe_image::pe_image(std::vector<std::uint8_t> file) : file_(std::move(file)) {
    if (u16(0) != 0x5A4D) throw std::runtime_error("PE: no MZ header");
    const std::uint32_t pe = u32(0x3C);
    // The offset of the PE signature is at 0x3C, and the COFF header follows its 4 bytes.
    if (u32(pe) != 0x00004550) throw std::runtime_error("PE: no PE signature");
    const std::size_t coff = pe + 4;
    machine_ = u16(coff);
    const std::uint16_t section_count = u16(coff + 2);
    const std::uint16_t optional_size = u16(coff + 16);
    characteristics_ = u16(coff + 18);
    const std::size_t opt = coff + 20;
    const std::uint16_t magic = u16(opt);
    if (magic != 0x10B && magic != 0x20B) throw std::runtime_error("PE: unknown optional header");
    // PE32+ (0x20B) keeps an 8-byte ImageBase at 24, where PE32 keeps a 4-byte one at 28, and it
    // moves the data directories from 96 to 112.
    is64_ = magic == 0x20B;
    entry_rva_ = u32(opt + 16);
    image_base_ = is64_ ? u64(opt + 24) : u32(opt + 28);
    size_of_image_ = u32(opt + 56);
    size_of_headers_ = u32(opt + 60);
    const std::size_t dirs = opt + (is64_ ? 112 : 96);
    // NumberOfRvaAndSizes sits just before the 8-byte directories: export at dirs, import at
    // dirs+8, resource at dirs+16.
    const std::uint32_t dir_count = u32(dirs - 4);

    // Section headers follow the optional header by its declared size, 40 bytes each; a name that
    // fills all 8 bytes has no NUL.
    for (std::size_t i = 0, sh = opt + optional_size; i < section_count; ++i, sh += 40) {
        pe_section s;
        for (std::size_t k = 0; k < 8 && file_.at(sh + k) != 0; ++k)
            s.name.push_back(static_cast<char>(file_[sh + k]));
        s.virtual_size = u32(sh + 8);
        s.rva = u32(sh + 12);
        s.raw_size = u32(sh + 16);
        s.raw_offset = u32(sh + 20);
        s.characteristics = u32(sh + 36);
        sections_.push_back(s);
    }

    // Export directory.
    if (dir_count > 0 && u32(dirs) != 0) {
        // Export directory: name RVA at 12, ordinal base at 16, counts at 20 and 24, and the
        // address, name and ordinal table RVAs at 28, 32 and 36.
        const std::size_t ed = offset_of(u32(dirs), 40);
        export_module_ = string_at_rva(u32(ed + 12));
        ordinal_base_ = u32(ed + 16);
        const std::uint32_t function_count = u32(ed + 20);
        const std::uint32_t name_count = u32(ed + 24);
        const std::size_t functions = offset_of(u32(ed + 28), 4 * function_count);
        for (std::uint32_t i = 0; i < function_count; ++i)
            export_rvas_.push_back(u32(functions + 4 * i));
        if (name_count > 0) {
            const std::size_t names = offset_of(u32(ed + 32), 4 * name_count);
            const std::size_t ordinals = offset_of(u32(ed + 36), 2 * name_count);
            for (std::uint32_t i = 0; i < name_count; ++i) {
                export_names_.push_back(
                    {string_at_rva(u32(names + 4 * i)), ordinal_base_ + u16(ordinals + 2 * i)});
            }
        }
    }

    // Resource directory, read by version_info().
    if (dir_count > 2) resource_rva_ = u32(dirs + 16);

    // Import directory: one descriptor per DLL, ended by a zero descriptor.
    if (dir_count > 1 && u32(dirs + 8) != 0) {
        for (std::size_t d = offset_of(u32(dirs + 8), 20);; d += 20) {
            // A descriptor with no lookup table falls back to the IAT, whose file contents hold
            // the same thunks.
            const std::uint32_t lookup = u32(d) != 0 ? u32(d) : u32(d + 16);
            const std::uint32_t name_rva = u32(d + 12);
            const std::uint32_t iat = u32(d + 16);
            if (lookup == 0 && name_rva == 0) break;
            const std::string dll = string_at_rva(name_rva);
            const std::uint32_t step = is64_ ? 8 : 4;
            for (std::uint32_t i = 0;; ++i) {
                const std::size_t t = offset_of(lookup + i * step, step);
                const std::uint64_t thunk = is64_ ? u64(t) : u32(t);
                if (thunk == 0) break;
                // The top bit marks import by ordinal; otherwise the thunk is the RVA of a
                // hint/name entry, and +2 skips the hint.
                const bool by_ordinal = is64_ ? (thunk >> 63) != 0 : (thunk >> 31) != 0;
                // The IAT slot is i entries into the table.
                pe_import imp{dll, "", iat + i * step};
                if (!by_ordinal) imp.name = string_at_rva(static_cast<std::uint32_t>(thunk) + 2);
                imports_.push_back(imp);
            }
        }
    }
}

std::uint32_t pe_image::export_rva(const std::string& name) const {
    for (const pe_export_name& n : export_names_) {
        // Resolving through the ordinal makes every name of one ordinal give the same address.
        if (n.name == name) return export_rva(n.ordinal);
    }
    return 0;
}

std::uint32_t pe_image::export_rva(std::uint32_t ordinal) const {
    // The second test runs only when ordinal >= base, so the subtraction cannot wrap.
    if (ordinal < ordinal_base_ || ordinal - ordinal_base_ >= export_rvas_.size()) return 0;
    return export_rvas_[ordinal - ordinal_base_];
}

namespace {

// One block of a version resource: WORD length, WORD value length, WORD type
// (1 text, 0 binary), the key in UTF-16, the value and the child blocks, each
// aligned to 4 bytes from the start of the resource.
struct version_block {
    std::string key;
    std::size_t value;       // offset of the value
    std::size_t value_bytes; // its size in bytes
    std::size_t children;    // offset of the first child
    std::size_t end;         // offset past the block
};

std::size_t align4(std::size_t off) {
    // Rounds up to a multiple of 4: 0x13 becomes 0x14, 0x14 stays. Callers align relative to the
    // resource's base.
    return (off + 3) & ~std::size_t{3};
}

} // namespace

std::optional<pe_version_info> pe_image::version_info() const {
    if (resource_rva_ == 0) return std::nullopt;
    const std::size_t root = offset_of(resource_rva_, 16);
    // The entry of ID id (or the first entry when id is 0) of the directory
    // at dir; its offset from the directory's root, with the subdirectory bit.
    const auto entry = [&](std::size_t dir, std::uint32_t id) -> std::optional<std::uint32_t> {
        // A directory has named and ID counts at 12 and 14, then 8-byte entries with named ones
        // first, so id 0 may pick a named entry.
        const std::size_t count = std::size_t{u16(dir + 12)} + u16(dir + 14);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t e = dir + 16 + 8 * i;
            if (id == 0 || u32(e) == id) return u32(e + 4);
        }
        return std::nullopt;
    };
    constexpr std::uint32_t subdirectory = 0x80000000u;
    std::size_t dir = root;
    std::uint32_t next = 0;
    // Walks the type, name and language levels; a clear top bit marks a data entry and ends the
    // walk early.
    for (const std::uint32_t id : {16u /* RT_VERSION */, 0u /* first name */, 0u /* language */}) {
        const auto found = entry(dir, id);
        if (!found) return std::nullopt;
        next = *found;
        if ((next & subdirectory) == 0) break;
        dir = root + (next & ~subdirectory);
    }
    if (next & subdirectory) throw std::runtime_error("PE: version resource too deep");
    // Directory offsets are relative to the root, but the data entry's first dword is an image
    // RVA.
    const std::size_t data_entry = root + next;
    const std::uint32_t size = u32(data_entry + 4);
    const std::size_t base = offset_of(u32(data_entry), size);
    const std::size_t limit = base + size;

    const auto block_at = [&](std::size_t off) {
        version_block b;
        const std::uint16_t length = u16(off);
        const std::uint16_t value_length = u16(off + 2);
        const std::uint16_t type = u16(off + 4);
        b.end = off + length;
        // Requiring a length of at least 6 also makes the sibling loop in children advance on
        // every block.
        if (length < 6 || b.end > limit) throw std::runtime_error("PE: bad version block");
        std::size_t p = off + 6;
        for (std::uint16_t c; p + 2 <= b.end && (c = u16(p)) != 0; p += 2)
            b.key.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        // The value starts at the 4-byte boundary after the key's NUL.
        b.value = base + align4(p + 2 - base);
        // For text the value length counts UTF-16 units, so 6 means 12 bytes.
        b.value_bytes = type == 1 ? 2 * std::size_t{value_length} : value_length;
        b.children = base + align4(b.value + b.value_bytes - base);
        if (b.value + b.value_bytes > b.end) throw std::runtime_error("PE: bad version value");
        return b;
    };
    const auto children = [&](const version_block& parent) {
        std::vector<version_block> out;
        for (std::size_t off = parent.children; off + 6 <= parent.end;) {
            out.push_back(block_at(off));
            off = base + align4(out.back().end - base);
        }
        return out;
    };
    const auto text = [&](const version_block& b) {
        std::string s;
        for (std::size_t p = b.value; p + 2 <= b.value + b.value_bytes && u16(p) != 0; p += 2)
            s.push_back(u16(p) < 0x80 ? static_cast<char>(u16(p)) : '?');
        return s;
    };

    const version_block top = block_at(base);
    // The root value is VS_FIXEDFILEINFO: 52 bytes that begin with its signature.
    if (top.key != "VS_VERSION_INFO" || top.value_bytes < 52 || u32(top.value) != 0xFEEF04BDu)
        throw std::runtime_error("PE: no VS_FIXEDFILEINFO in the version resource");
    pe_version_info info;
    const auto split = [&](std::size_t off, std::array<std::uint16_t, 4>& v) {
        // High half first: MS 0x00010002 and LS 0x00030000 give 1, 2, 3, 0.
        const std::uint32_t ms = u32(off), ls = u32(off + 4);
        v = {static_cast<std::uint16_t>(ms >> 16), static_cast<std::uint16_t>(ms),
             static_cast<std::uint16_t>(ls >> 16), static_cast<std::uint16_t>(ls)};
    };
    split(top.value + 8, info.file_version);
    split(top.value + 16, info.product_version);
    info.file_type = u32(top.value + 36);
    // Only StringFileInfo is read. All of its tables fill one map, so a key repeated in a later
    // table overwrites the earlier one.
    for (const version_block& b : children(top)) {
        if (b.key != "StringFileInfo") continue;
        for (const version_block& table : children(b)) {
            for (const version_block& str : children(table))
                info.strings[str.key] = text(str);
        }
    }
    return info;
}

std::vector<std::uint8_t> pe_image::mapped() const {
    // Zero-filled to SizeOfImage, so the gaps and each section's bytes beyond its raw data stay
    // zero.
    std::vector<std::uint8_t> image(size_of_image_, 0);
    std::copy_n(file_.begin(), std::min<std::size_t>(size_of_headers_, file_.size()),
                image.begin());
    for (const pe_section& s : sections_) {
        // Copies the smaller of the raw and virtual sizes and throws if that range leaves the file
        // or the image.
        const std::uint32_t n = std::min(s.raw_size, s.virtual_size);
        if (s.raw_offset + n > file_.size() || s.rva + n > image.size())
            throw std::runtime_error("PE: section " + s.name + " outside the image");
        std::copy_n(file_.begin() + s.raw_offset, n, image.begin() + s.rva);
    }
    return image;
}

} // namespace gx::wintest
