/*
 * Runs a 32-bit x86 PE image inside the Unicorn emulator so tests can call it the way a Windows
 * host would. The constructor maps the image with each section's protection, writes small
 * trampolines into a code page, and points every IAT slot at a stub that traps with int 0x80. Each
 * call (call_entry, call_gexo through call_stdcall, run_code) fills the trampoline data page with
 * the target, the argument values and the starting ESP. run then executes a trampoline up to its
 * hlt and reads back what the trampoline recorded. Hooks reach the outcome of the call in progress
 * through machine::current, which is set only during run; on_stub answers MessageBoxA, _errno and
 * the math imports on the host.
 */
#include "emulator.h"

#include <unicorn/unicorn.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>

namespace gx::wintest {
namespace {

// The emulated address space besides the image.
constexpr std::uint32_t page = 0x1000;
// The stubs start at 0x1000 into this 0x10000-byte region, and the trampolines fill its first
// 0x300 bytes.
constexpr std::uint32_t code_base = 0x00100000; // trampolines and import stubs
constexpr std::uint32_t data_base = 0x00200000; // the trampolines' data
constexpr std::uint32_t args_base =
    emulated_dll::argument_page;               // a call's arguments (read-only during it)
// lat and lon pointers aimed here make any read of them hit on_bad_memory, which is how
// call_gexo's unreadable_position works.
constexpr std::uint32_t unmapped = 0x00500000; // never mapped
// Every call starts from 256 bytes below the top, 0x006FFF00, which is 16-aligned; call_stdcall's
// misalignment is counted from there.
constexpr std::uint32_t stack_base = 0x00600000;
constexpr std::uint32_t stack_size = 0x00100000;

// The five-argument trampoline comes to 94 bytes, inside its 0x80-byte slot.
constexpr std::uint32_t trampoline5 = code_base;         // calls with five arguments
constexpr std::uint32_t trampoline3 = code_base + 0x80;  // calls with three arguments
constexpr std::uint32_t raw_code = code_base + 0x100;    // run_code
constexpr std::uint32_t trampoline4 = code_base + 0x200; // calls with four arguments
constexpr std::uint32_t trampoline1 = code_base + 0x280; // calls with one argument
// Stub i sits at stubs + 16 * i; on_interrupt inverts this to find the index.
constexpr std::uint32_t stubs = code_base + 0x1000;
constexpr std::uint32_t stub_size = 16;

// Offsets of the trampolines' data.
enum : std::uint32_t {
    // The ranges do not overlap: env_in ends at 0x1B, args at 0x3B, and env_out at 0x6B.
    d_env_in = 0x00, // 28 bytes, loaded with fldenv
    d_mxcsr_in = 0x20,
    d_target = 0x24,
    d_args = 0x28, // five dwords
    d_esp_in = 0x40,
    d_esp_args = 0x44, // stack pointer with the arguments pushed
    d_esp_after = 0x48,
    d_eax = 0x4C,
    d_env_out = 0x50, // 28 bytes, stored with fnstenv
    d_mxcsr_out = 0x70,
    // run poisons this slot before each call, so a stale value from an earlier run cannot pass as
    // the new result.
    d_result = 0x78,   // ST(0) popped as a double
    // The _errno stub returns this address, so the DLL's errno writes land in the data page.
    d_errno = 0x100,   // the C runtime's errno
    // The host writes a math import's result here, and the stub's fld then puts it in ST(0), where
    // a cdecl double is returned.
    d_scratch = 0x180, // a stub's double result, for its fld
};

// Little-endian, as x86 reads it; for example, 0x00200024 becomes 24 00 20 00.
void put32(std::vector<std::uint8_t>& c, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        c.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Emits an instruction whose last operand is an absolute 32-bit address, the form every data
// reference in the trampolines uses.
void op(std::vector<std::uint8_t>& c, std::initializer_list<std::uint8_t> bytes,
        std::uint32_t addr) {
    c.insert(c.end(), bytes);
    put32(c, addr);
}

// Loads the caller's environment, pushes the arguments right to left, calls
// the target and records what the callee left: stack pointer, EAX, x87
// environment, MXCSR, and (for a double result) ST(0) popped with fstp.
std::vector<std::uint8_t> make_trampoline(int arg_count, bool pops_result) {
    std::vector<std::uint8_t> c;
    const std::uint32_t d = data_base;
    // The stack pointer comes from the data page, so each call sets its own starting stack and
    // alignment.
    op(c, {0x8B, 0x25}, d + d_esp_in);         // mov esp, [esp_in]
    c.insert(c.end(), {0xDB, 0xE3});           // fninit
    op(c, {0xD9, 0x25}, d + d_env_in);         // fldenv [env_in]
    op(c, {0x0F, 0xAE, 0x15}, d + d_mxcsr_in); // ldmxcsr [mxcsr_in]
    // The last argument is pushed first, so argument 0 ends up lowest, at the address recorded in
    // esp_args.
    for (int i = arg_count - 1; i >= 0; --i)
        op(c, {0xFF, 0x35}, d + d_args + 4 * static_cast<std::uint32_t>(i)); // push [arg i]
    // Taken after the pushes but before the call, so esp_after minus this value is what the callee
    // removed: 20 for gexo's five dwords, 12 for the entry point.
    op(c, {0x89, 0x25}, d + d_esp_args);                                     // mov [esp_args], esp
    op(c, {0xFF, 0x15}, d + d_target);                                       // call [target]
    op(c, {0x89, 0x25}, d + d_esp_after);                                    // mov [esp_after], esp
    // Opcode A3 with a 32-bit address stores EAX at d_eax, for instance the entry point's TRUE.
    c.push_back(0xA3);                                                       // mov [eax], eax
    put32(c, d + d_eax);
    // Stored before the fstp, so the status TOP field and the tags still show the result on the
    // stack. Because fnstenv also masks every exception, the fstp that follows cannot trap.
    op(c, {0xD9, 0x35}, d + d_env_out);                 // fnstenv [env_out] (masks all)
    op(c, {0x0F, 0xAE, 0x1D}, d + d_mxcsr_out);         // stmxcsr [mxcsr_out]
    // Only double-returning calls pop; for the three-argument trampoline nothing is expected on
    // the stack.
    if (pops_result) op(c, {0xDD, 0x1D}, d + d_result); // fstp qword [result]
    // This byte's address is the end passed to uc_emu_start, so emulation stops before executing
    // it, with EIP equal to it.
    c.push_back(0xF4);                                  // hlt: where the run stops
    return c;
}

using math1 = double (*)(double);
using math2 = double (*)(double, double);

// Keyed by import name; each lambda selects the double overload so that it converts to a plain
// function pointer.
const std::map<std::string, math1>& math_functions() {
    static const std::map<std::string, math1> m = {
        {"sin", [](double x) { return std::sin(x); }},
        {"cos", [](double x) { return std::cos(x); }},
        {"tan", [](double x) { return std::tan(x); }},
        {"atan", [](double x) { return std::atan(x); }},
        {"asin", [](double x) { return std::asin(x); }},
        {"acos", [](double x) { return std::acos(x); }},
        {"sinh", [](double x) { return std::sinh(x); }},
        {"cosh", [](double x) { return std::cosh(x); }},
        {"tanh", [](double x) { return std::tanh(x); }},
        {"atanh", [](double x) { return std::atanh(x); }},
        {"sqrt", [](double x) { return std::sqrt(x); }},
        {"exp", [](double x) { return std::exp(x); }},
        {"log", [](double x) { return std::log(x); }},
    };
    return m;
}

// Arguments are read in stack order, so atan2's first parameter y is the one at esp+4.
const std::map<std::string, math2>& math2_functions() {
    static const std::map<std::string, math2> m = {
        {"_hypot", [](double x, double y) { return std::hypot(x, y); }},
        {"atan2", [](double y, double x) { return std::atan2(y, x); }},
    };
    return m;
}

} // namespace

// Owns the engine and the state shared with the hooks; stub_names[i] is the import behind stub
// slot i.
struct emulated_dll::machine {
    uc_engine* uc = nullptr;
    std::vector<std::string> stub_names; // by stub index
    call_outcome* current = nullptr;
    std::uint64_t instructions = 0;
    // run looks up the end by trampoline start; at() throws for any address the constructor did
    // not register.
    std::map<std::uint32_t, std::uint32_t> trampoline_end; // the hlt that ends each trampoline

    ~machine() {
        if (uc) uc_close(uc);
    }

    void check(uc_err e, const char* what) const {
        if (e != UC_ERR_OK) throw std::runtime_error(std::string(what) + ": " + uc_strerror(e));
    }
    std::uint32_t reg(int r) const {
        std::uint32_t v = 0;
        uc_reg_read(uc, r, &v);
        return v;
    }
    void set_reg(int r, std::uint32_t v) { uc_reg_write(uc, r, &v); }
    std::uint32_t read32(std::uint32_t a) const {
        std::uint32_t v = 0;
        if (uc_mem_read(uc, a, &v, 4) != UC_ERR_OK) throw std::runtime_error("read32");
        return v;
    }
    double read_double(std::uint32_t a) const {
        double v = 0;
        if (uc_mem_read(uc, a, &v, 8) != UC_ERR_OK) throw std::runtime_error("read_double");
        return v;
    }
    // Stops at a NUL, at max characters, or at the first byte that cannot be read.
    std::string read_string(std::uint32_t a, std::size_t max) const {
        std::string s;
        for (char ch; s.size() < max && uc_mem_read(uc, a + s.size(), &ch, 1) == UC_ERR_OK && ch;)
            s.push_back(ch);
        return s;
    }
    void write(std::uint32_t a, const void* p, std::size_t n) {
        check(uc_mem_write(uc, a, p, n), "mem_write");
    }
    // Keeps only the first fault of a run, then stops the emulator so that uc_emu_start returns to
    // run.
    void fail(const std::string& why) {
        if (current && current->fault.empty()) current->fault = why;
        uc_emu_stop(uc);
    }

    // An import stub trapped: answer as the real function would.
    void on_stub(std::uint32_t index) {
        // at() throws if the slot index is past the last import.
        const std::string& name = stub_names.at(index);
        if (current) current->imports_called.push_back(name);
        // int 0x80 is the stub's first instruction, so ESP still points at the return address,
        // with the arguments from esp+4 up.
        const std::uint32_t esp = reg(UC_X86_REG_ESP); // at the return address
        if (name == "MessageBoxA") {
            notice_record n;
            n.owner = read32(esp + 4);
            n.text_address = read32(esp + 8);
            // The field is a raw 256-byte window, not a string; it is emptied if any of those
            // bytes cannot be read.
            n.field.resize(256);
            if (uc_mem_read(uc, n.text_address, n.field.data(), 256) != UC_ERR_OK) n.field.clear();
            n.caption = read_string(read32(esp + 12), 256);
            n.style = read32(esp + 16);
            n.x87_control = static_cast<std::uint16_t>(reg(UC_X86_REG_FPCW));
            n.mxcsr = reg(UC_X86_REG_MXCSR);
            if (current) current->notices.push_back(n);
            // The box's own arithmetic leaves the inexact flag behind.
            set_reg(UC_X86_REG_MXCSR, n.mxcsr | 0x20);
            set_reg(UC_X86_REG_FPSW, reg(UC_X86_REG_FPSW) | 0x20);
            set_reg(UC_X86_REG_EAX, 1); // IDOK
        } else if (name == "_errno") {
            set_reg(UC_X86_REG_EAX, data_base + d_errno);
        } else if (auto f = math_functions().find(name); f != math_functions().end()) {
            if (current)
                current->math_entries.push_back({name,
                                                 static_cast<std::uint16_t>(reg(UC_X86_REG_FPCW)),
                                                 reg(UC_X86_REG_MXCSR)});
            // cdecl with the double argument at esp+4 to esp+11; a second double starts at esp+12.
            const double r = f->second(read_double(esp + 4));
            // The host cannot push onto the emulated x87 stack, so the result waits here for the
            // stub's fld after the interrupt returns.
            write(data_base + d_scratch, &r, 8);
        } else if (auto f2 = math2_functions().find(name); f2 != math2_functions().end()) {
            if (current)
                current->math_entries.push_back({name,
                                                 static_cast<std::uint16_t>(reg(UC_X86_REG_FPCW)),
                                                 reg(UC_X86_REG_MXCSR)});
            const double r = f2->second(read_double(esp + 4), read_double(esp + 12));
            write(data_base + d_scratch, &r, 8);
        } else {
            // Reached only by imports in unknown_, whose stubs return without any answer.
            fail("call of the unexpected import " + name);
        }
    }
};

namespace {

// int 0x80 leaves EIP past its two bytes, so the slot is (eip - 2 - stubs) / 16; for example, EIP
// stubs+50 gives stub 3. Any other interrupt, such as the x87 error 16, becomes the run's fault.
void on_interrupt(uc_engine*, std::uint32_t intno, void* user) {
    auto* m = static_cast<emulated_dll::machine*>(user);
    const std::uint32_t eip = m->reg(UC_X86_REG_EIP);
    if (intno == 0x80 && eip >= stubs && eip < stubs + stub_size * m->stub_names.size() + 2) {
        m->on_stub((eip - 2 - stubs) / stub_size);
        return;
    }
    m->fail("processor exception " + std::to_string(intno) + " at eip " + std::to_string(eip));
}

// Returning false makes Unicorn stop with a memory error; fail has already recorded the more
// specific message.
bool on_bad_memory(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t,
                   void* user) {
    auto* m = static_cast<emulated_dll::machine*>(user);
    const char* what = type == UC_MEM_WRITE_PROT || type == UC_MEM_WRITE_UNMAPPED   ? "write"
                       : type == UC_MEM_FETCH_PROT || type == UC_MEM_FETCH_UNMAPPED ? "fetch"
                                                                                    : "read";
    m->fail(std::string("bad memory ") + what + " of " + std::to_string(size) + " bytes at " +
            std::to_string(address) + " from eip " + std::to_string(m->reg(UC_X86_REG_EIP)));
    return false;
}

// Counts every executed instruction, the trampoline's own included, which the entry-point test's
// bound also covers.
void on_code(uc_engine*, std::uint64_t, std::uint32_t, void* user) {
    ++static_cast<emulated_dll::machine*>(user)->instructions;
}

// Rounds up to a whole page: 0x1234 becomes 0x2000, and 0x2000 stays 0x2000.
std::uint32_t round_up(std::uint32_t v) {
    return (v + page - 1) & ~(page - 1);
}

} // namespace

emulated_dll::emulated_dll(const std::string& path)
    : image_(pe_image::load(path)), m_(std::make_unique<machine>()) {
    // 0x14C is the PE machine type for i386.
    if (image_.is_64_bit() || image_.machine() != 0x14C)
        throw std::runtime_error(path + " is not a 32-bit x86 image");
    machine& m = *m_;
    m.check(uc_open(UC_ARCH_X86, UC_MODE_32, &m.uc), "uc_open");

    // The image at its preferred base, each section with its own protection.
    const std::uint32_t base = this->base();
    const std::vector<std::uint8_t> bytes = image_.mapped();
    // The whole image is mapped read-only first, so the headers and any gaps between sections stay
    // read-only after the sections are reprotected.
    m.check(uc_mem_map(m.uc, base, round_up(image_.size_of_image()), UC_PROT_READ), "map image");
    m.write(base, bytes.data(), bytes.size());
    for (const pe_section& s : image_.sections()) {
        std::uint32_t prot = 0;
        // The PE section flags: 0x40000000 readable, 0x80000000 writable, 0x20000000 executable.
        if (s.characteristics & 0x40000000) prot |= UC_PROT_READ;
        if (s.characteristics & 0x80000000) prot |= UC_PROT_WRITE;
        if (s.characteristics & 0x20000000) prot |= UC_PROT_EXEC;
        m.check(uc_mem_protect(m.uc, base + s.rva, round_up(s.virtual_size), prot), s.name.c_str());
    }

    // Read and execute only, so emulated code cannot overwrite trampolines or stubs; run_code
    // lifts this only while it copies.
    m.check(uc_mem_map(m.uc, code_base, 0x10000, UC_PROT_READ | UC_PROT_EXEC), "map code");
    m.check(uc_mem_map(m.uc, data_base, page, UC_PROT_READ | UC_PROT_WRITE), "map data");
    m.check(uc_mem_map(m.uc, args_base, page, UC_PROT_READ | UC_PROT_WRITE), "map args");
    m.check(uc_mem_map(m.uc, stack_base, stack_size, UC_PROT_READ | UC_PROT_WRITE), "map stack");

    // The three-argument trampoline pops nothing: the entry point returns BOOL in EAX, and
    // run_code leaves no value.
    const struct {
        std::uint32_t at;
        int args;
        bool result;
    } trampolines[] = {{trampoline5, 5, true},
                       {trampoline3, 3, false},
                       {trampoline4, 4, true},
                       {trampoline1, 1, true}};
    for (const auto& t : trampolines) {
        const auto code = make_trampoline(t.args, t.result);
        m.write(t.at, code.data(), code.size());
        // The last byte of each trampoline is its hlt.
        m.trampoline_end[t.at] = t.at + static_cast<std::uint32_t>(code.size()) - 1;
    }

    // One stub per import: int 0x80, then the return the function's calling
    // convention makes. The loader writes each stub's address into the IAT.
    std::uint32_t index = 0;
    for (const pe_import& imp : image_.imports()) {
        // Imports by ordinal get a placeholder name, which matches no known function and so lands
        // in unknown_.
        const std::string name = imp.name.empty() ? imp.dll + "#ordinal" : imp.name;
        std::vector<std::uint8_t> stub = {0xCD, 0x80};
        if (name == "MessageBoxA") {
            // C2 10 00 is ret 16, removing MessageBoxA's four arguments as stdcall requires.
            stub.insert(stub.end(), {0xC2, 0x10, 0x00}); // ret 16: stdcall, four arguments
        } else if (math_functions().count(name) || math2_functions().count(name)) {
            op(stub, {0xDD, 0x05}, data_base + d_scratch); // fld qword [scratch]
            stub.push_back(0xC3);                          // ret: cdecl
        } else {
            // _errno is answered in on_stub; every other unknown import is listed for the test,
            // which expects the list to be empty.
            if (name != "_errno") unknown_.push_back(imp.dll + "!" + name);
            stub.push_back(0xC3);
        }
        const std::uint32_t at = stubs + index * stub_size;
        m.write(at, stub.data(), stub.size());
        // Writes the stub's address into the import slot, as the loader would.
        m.write(base + imp.iat_rva, &at, 4);
        m.stub_names.push_back(name);
        ++index;
    }

    // Exceptions of the x87 unit are reported as processor exceptions (CR0.NE).
    std::uint64_t cr0 = 0;
    uc_reg_read(m.uc, UC_X86_REG_CR0, &cr0);
    // CR0.NE (0x20) makes unmasked x87 exceptions raise interrupt 16, which on_interrupt turns
    // into a fault.
    cr0 |= 0x20;
    uc_reg_write(m.uc, UC_X86_REG_CR0, &cr0);
    std::uint64_t cr4 = 0;
    uc_reg_read(m.uc, UC_X86_REG_CR4, &cr4);
    // OSFXSR allows ldmxcsr and stmxcsr; OSXMMEXCPT selects the SIMD exception vector for unmasked
    // SSE exceptions.
    cr4 |= 0x600; // OSFXSR, OSXMMEXCPT
    uc_reg_write(m.uc, UC_X86_REG_CR4, &cr4);

    uc_hook h;
    // A begin of 1 above an end of 0 makes Unicorn apply each hook to every address.
    m.check(uc_hook_add(m.uc, &h, UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), &m, 1, 0),
            "hook intr");
    m.check(uc_hook_add(m.uc, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(on_bad_memory), &m,
                        1, 0),
            "hook memory");
    m.check(uc_hook_add(m.uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(on_code), &m, 1, 0),
            "hook code");
}

emulated_dll::~emulated_dll() = default;

call_outcome emulated_dll::run(std::uint32_t trampoline, const caller_env& env, bool pops_result) {
    machine& m = *m_;
    call_outcome out;
    // fldenv's 32-bit layout: control, status, tags, then the last
    // instruction and operand pointers.
    std::uint32_t env_in[7] = {env.x87.control, env.x87.status, env.x87.tags, 0, 0, 0, 0};
    m.write(data_base + d_env_in, env_in, sizeof env_in);
    m.write(data_base + d_mxcsr_in, &env.mxcsr, 4);
    // Only the result and the first 8 bytes of env_out, the control and status words, are
    // poisoned.
    std::uint32_t poison[2] = {0xDEADBEEF, 0xDEADBEEF};
    m.write(data_base + d_result, poison, 8);
    m.write(data_base + d_env_out, poison, 8);

    m.current = &out;
    m.instructions = 0;
    const std::uint32_t end = m.trampoline_end.at(trampoline);
    // A timeout of 0 and a count of 0 put no limit on the run; it ends at the hlt or at a fault.
    const uc_err e = uc_emu_start(m.uc, trampoline, end, 0, 0);
    m.current = nullptr;
    out.instructions = m.instructions;
    if (e != UC_ERR_OK && out.fault.empty()) out.fault = uc_strerror(e);
    // Catches a run that stopped elsewhere without any hook recording a fault.
    if (out.fault.empty() && m.reg(UC_X86_REG_EIP) != end) out.fault = "did not come back";
    if (!out.fault.empty()) return out;

    // The stack grows down, so this difference is positive; a callee that ends in ret 20 gives 20.
    out.popped = m.read32(data_base + d_esp_after) - m.read32(data_base + d_esp_args);
    out.eax = m.read32(data_base + d_eax);
    std::uint32_t env_out[7];
    uc_mem_read(m.uc, data_base + d_env_out, env_out, sizeof env_out);
    out.x87_after = {static_cast<std::uint16_t>(env_out[0]), static_cast<std::uint16_t>(env_out[1]),
                     static_cast<std::uint16_t>(env_out[2])};
    out.mxcsr_after = m.read32(data_base + d_mxcsr_out);
    if (pops_result) out.st0 = m.read_double(data_base + d_result);
    return out;
}

call_outcome emulated_dll::call_entry(std::uint32_t reason) {
    machine& m = *m_;
    // The three entry-point arguments: the image base as module handle, the reason code, and a
    // zero reserved pointer.
    const std::uint32_t args[3] = {base(), reason, 0};
    const std::uint32_t target = base() + image_.entry_rva();
    const std::uint32_t esp = stack_base + stack_size - 256;
    m.write(data_base + d_args, args, sizeof args);
    m.write(data_base + d_target, &target, 4);
    m.write(data_base + d_esp_in, &esp, 4);
    return run(trampoline3, caller_env{}, false);
}

call_outcome emulated_dll::call_gexo(std::uint32_t address, std::int32_t datum, std::int32_t zone,
                                     double lat, double lon, const char* item,
                                     const caller_env& env, std::uint32_t misalign,
                                     bool unreadable_position) {
    // The arguments: datum, zone, lat, lon, then the item text.
    std::vector<std::uint8_t> block(64);
    std::memcpy(&block[0], &datum, 4);
    std::memcpy(&block[4], &zone, 4);
    std::memcpy(&block[8], &lat, 8);
    std::memcpy(&block[16], &lon, 8);
    const std::size_t item_len = item ? std::strlen(item) : 0;
    if (item_len > 32) throw std::invalid_argument("item text too long");
    if (item) std::memcpy(&block[24], item, item_len + 1);
    // All five arguments are addresses into this block; the item pointer is 0 when item is null,
    // and only lat and lon move to the unmapped page.
    const std::uint32_t pos = unreadable_position ? unmapped : args_base;
    return call_stdcall(address, block,
                        {args_base, args_base + 4, pos + 8, pos + 16, item ? args_base + 24 : 0},
                        env, misalign);
}

call_outcome emulated_dll::call_stdcall(std::uint32_t address,
                                        const std::vector<std::uint8_t>& block,
                                        const std::vector<std::uint32_t>& args,
                                        const caller_env& env, std::uint32_t misalign) {
    machine& m = *m_;
    std::uint32_t trampoline = 0;
    // Only 1, 4 and 5 arguments are accepted, because those trampolines pop a double result.
    switch (args.size()) {
    case 1:
        trampoline = trampoline1;
        break;
    case 4:
        trampoline = trampoline4;
        break;
    case 5:
        trampoline = trampoline5;
        break;
    default:
        throw std::invalid_argument("no trampoline for that many arguments");
    }
    if (block.size() > page) throw std::invalid_argument("argument block too large");
    // The page is writable only while the host copies the block, so a DLL write through any
    // argument pointer faults during the call.
    m.check(uc_mem_protect(m.uc, args_base, page, UC_PROT_READ | UC_PROT_WRITE), "unprotect args");
    m.write(args_base, block.data(), block.size());
    m.check(uc_mem_protect(m.uc, args_base, page, UC_PROT_READ), "protect args");

    // After the pushes and the call's return address, ESP is 16-aligned plus
    // `misalign`.
    const auto pushed = static_cast<std::uint32_t>(4 * args.size() + 4);
    // For example, with five arguments pushed is 24, so ESP starts at 0x006FFF18 plus misalign and
    // is 0x006FFF00 plus misalign once the call has pushed its return address.
    const std::uint32_t esp = stack_base + stack_size - 256 + pushed + (misalign & 15);
    m.write(data_base + d_args, args.data(), 4 * args.size());
    m.write(data_base + d_target, &address, 4);
    m.write(data_base + d_esp_in, &esp, 4);
    call_outcome out = run(trampoline, env, true);

    std::vector<std::uint8_t> after(block.size());
    uc_mem_read(m.uc, args_base, after.data(), after.size());
    // A second check that the argument block came back unchanged, reported only when no earlier
    // fault was recorded.
    if (out.fault.empty() && after != block) out.fault = "the arguments changed";
    return out;
}

call_outcome emulated_dll::run_code(const std::vector<std::uint8_t>& code, const caller_env& env) {
    machine& m = *m_;
    // Called like a function without arguments: the code must end in ret.
    m.check(uc_mem_protect(m.uc, code_base, 0x10000, UC_PROT_ALL), "unprotect code");
    m.write(raw_code, code.data(), code.size());
    m.check(uc_mem_protect(m.uc, code_base, 0x10000, UC_PROT_READ | UC_PROT_EXEC), "protect code");
    const std::uint32_t args[3] = {0, 0, 0};
    const std::uint32_t target = raw_code;
    const std::uint32_t esp = stack_base + stack_size - 256;
    m.write(data_base + d_args, args, sizeof args);
    m.write(data_base + d_target, &target, 4);
    m.write(data_base + d_esp_in, &esp, 4);
    // The three pushed zero dwords are not removed by a plain ret, so popped comes back as 0.
    return run(trampoline3, env, false);
}

// Concatenates the writable sections in section order, at their virtual size, so a
// before-and-after comparison shows any write to them.
std::vector<std::uint8_t> emulated_dll::writable_bytes() {
    std::vector<std::uint8_t> out;
    for (const pe_section& s : image_.sections()) {
        if (!(s.characteristics & 0x80000000)) continue;
        std::vector<std::uint8_t> b(s.virtual_size);
        uc_mem_read(m_->uc, base() + s.rva, b.data(), b.size());
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

} // namespace gx::wintest
