// The positions of a call that the package reports: those that convert but
// look wrong for their zone (the gexo command's warnings: a lost sign, a
// wrong zone; gx::doubts_of), and those the projection cannot give
// (gx::projection::check_position and check_xy: a latitude beyond a pole, a
// longitude 90 degrees or more from the central meridian, X beyond a pole,
// |Y| beyond the projection's reach), whose results are set to NaN, as the
// command rejects them. Counted, and the first few of each kept with their
// sentence. Inputs that are not finite give NaN by themselves, unreported.
//
// Nothing here touches Python: the module runs it with the interpreter's
// lock released, before and after the engine computes.
#pragma once

#include "engine.h"

#include <gexo.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gexo_python {

// The zone of each point: one projection for all, or per-point zones in a
// datum (the engine's own copy, every zone checked: copy_zones).
struct zones_of_job {
    const gx::projection* one; // or null, and then:
    const zone_array* many;
    gx::datum datum;

    int at(std::size_t i) const;
};

struct finding {
    std::size_t index; // the point, in the job's order
    std::string text;  // what is wrong with it, as the command says it
};

struct findings {
    std::size_t doubtful = 0;            // converted, but unlikely to be what was meant
    std::size_t faulty = 0;              // not projected: results NaN
    std::vector<finding> doubts, faults; // the first few of each
};

class position_check {
  public:
    // doubts: whether to look for doubtful positions too (the positions the
    // projection cannot give are always rejected).
    position_check(const job& j, const zones_of_job& zones, bool doubts);

    // Before the job is computed: what must be read before the outputs
    // overwrite the inputs (in place), and for convergence and scale, which
    // compute no X and Y of their own, the X and Y of each position (the fast
    // forward).
    void before();
    // After: the rest, and NaN in the results of the rejected positions.
    void after();

    const findings& found() const { return found_; }

    // How many of each are kept with their sentence.
    static constexpr std::size_t shown = 5;

  private:
    struct values {
        std::size_t index;
        double lat, lon; // the inputs for a fault: latitude and longitude, or X and Y
        gx::xy projected;
    };
    // What one part of the points gave; the parts are merged in order.
    struct part {
        findings found;
        std::vector<values> early_doubts, early_faults; // the first few of the part
    };

    const gx::projection& projection_of(std::size_t i) const;
    // What the projection cannot give about point i with inputs a and b (y:
    // the Y the forward gives the position; NaN: not known yet, the
    // east-west bound untested, except for convergence and scale, which
    // project the position for it); none for inputs that are not finite.
    gx::domain_fault fault_of(std::size_t i, double a, double b, double y) const;
    void before(std::size_t begin, std::size_t count, part& out);
    void after(std::size_t begin, std::size_t count, part& out) const;
    void after_each(std::size_t begin, std::size_t count, part& out) const;
    template <class Scan> void in_parts(const Scan& scan, std::vector<part>& parts) const;
    void note_fault(part& out, std::size_t i, gx::domain_fault f, double a, double b) const;
    void note_doubt(part& out, std::size_t i, std::uint8_t d, double lat, double lon,
                    gx::xy projected) const;

    const job& j_;
    const zones_of_job& zones_;
    bool doubts_;
    bool early_ = false;               // before() has read the inputs
    std::vector<std::uint8_t> flags_;  // per point, when early: fault and doubt bits
    std::vector<values> early_doubts_; // the first few points with doubts found early
    std::vector<values> early_faults_;
    findings found_;
};

} // namespace gexo_python
