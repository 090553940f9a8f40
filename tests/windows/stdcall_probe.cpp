#include "stdcall_probe.h"

#if defined(__i386__)

#include <cstddef>
#include <cstring>

namespace {

// What the probe reads and writes; the assembly below addresses its fields by
// the offsets asserted here.
struct probe_record {
    std::uint32_t fn;            // 0
    std::uint32_t count;         // 4
    std::uint32_t args[8];       // 8
    std::uint32_t esp_args;      // 40: ESP with the arguments pushed
    std::uint32_t esp_after;     // 44
    std::uint32_t regs_after[4]; // 48: EBX, ESI, EDI, EBP
    std::uint32_t env_in[7];     // 64: loaded with fldenv before the call
    std::uint32_t env_after[7];  // 92: stored with fnstenv after it
    std::uint32_t env_saved[7];  // 120: the probe's caller's
    std::uint32_t mxcsr_in;      // 148
    std::uint32_t mxcsr_after;   // 152
    std::uint32_t mxcsr_saved;   // 156
    std::uint32_t esp_saved;     // 160
    std::uint32_t tags_before;   // 164
    double result;               // 168
};

static_assert(offsetof(probe_record, esp_args) == 40);
static_assert(offsetof(probe_record, regs_after) == 48);
static_assert(offsetof(probe_record, env_in) == 64);
static_assert(offsetof(probe_record, env_after) == 92);
static_assert(offsetof(probe_record, env_saved) == 120);
static_assert(offsetof(probe_record, mxcsr_in) == 148);
static_assert(offsetof(probe_record, esp_saved) == 160);
static_assert(offsetof(probe_record, tags_before) == 164);
static_assert(offsetof(probe_record, result) == 168);

// The values the callee-saved registers hold across the call.
constexpr std::uint32_t kept[4] = {0xB1B1B1B1, 0x51515151, 0xD1D1D1D1, 0xE1E1E1E1};

} // namespace

extern "C" {
probe_record gexo_probe_record;
void gexo_probe_call();
}

// Saves the probe's caller's registers and environment, loads the test's
// environment, pushes the arguments, fills EBX, ESI, EDI and EBP with known
// values, calls; then records ESP, those registers, the x87 environment (with
// the result still on the stack) and MXCSR, pops the result and puts the
// probe's caller's state back.
asm(R"(
    .text
    .globl _gexo_probe_call
_gexo_probe_call:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl %esp, _gexo_probe_record+160
    fnstenv _gexo_probe_record+120
    stmxcsr _gexo_probe_record+156
    fldenv _gexo_probe_record+64
    ldmxcsr _gexo_probe_record+148
    fnstenv _gexo_probe_record+92
    movl _gexo_probe_record+100, %eax
    movl %eax, _gexo_probe_record+164
    fldenv _gexo_probe_record+64
    movl _gexo_probe_record+4, %ecx
1:  testl %ecx, %ecx
    jz 2f
    pushl _gexo_probe_record+4(,%ecx,4)
    decl %ecx
    jmp 1b
2:  movl %esp, _gexo_probe_record+40
    movl $0xB1B1B1B1, %ebx
    movl $0x51515151, %esi
    movl $0xD1D1D1D1, %edi
    movl $0xE1E1E1E1, %ebp
    call *_gexo_probe_record
    movl %esp, _gexo_probe_record+44
    movl %ebx, _gexo_probe_record+48
    movl %esi, _gexo_probe_record+52
    movl %edi, _gexo_probe_record+56
    movl %ebp, _gexo_probe_record+60
    fnstenv _gexo_probe_record+92
    stmxcsr _gexo_probe_record+152
    fstpl _gexo_probe_record+168
    movl _gexo_probe_record+160, %esp
    fnclex
    fldenv _gexo_probe_record+120
    ldmxcsr _gexo_probe_record+156
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

namespace gx::wintest {

stdcall_outcome call_stdcall(const void* fn, std::initializer_list<std::uint32_t> args,
                             const fp_state& env) {
    probe_record& r = gexo_probe_record;
    std::memset(&r, 0, sizeof r);
    r.fn = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(fn));
    r.count = 0;
    for (std::uint32_t a : args) {
        if (r.count < 8) r.args[r.count++] = a;
    }
    // fldenv's 32-bit layout: control, status, tags (all empty), then the
    // last instruction and operand pointers.
    r.env_in[0] = env.cw;
    r.env_in[1] = env.sw;
    r.env_in[2] = 0xFFFF;
    r.mxcsr_in = env.mxcsr;
    gexo_probe_call();

    stdcall_outcome o;
    o.result = r.result;
    o.popped = r.esp_after - r.esp_args;
    o.registers_kept = std::memcmp(r.regs_after, kept, sizeof kept) == 0;
    o.cw = static_cast<std::uint16_t>(r.env_after[0]);
    o.sw = static_cast<std::uint16_t>(r.env_after[1]);
    o.tags = static_cast<std::uint16_t>(r.env_after[2]);
    o.mxcsr = r.mxcsr_after;
    o.tags_before = static_cast<std::uint16_t>(r.tags_before);
    return o;
}

} // namespace gx::wintest

#endif
