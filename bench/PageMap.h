#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace mossbright::bench {

/// One process's memory in one kind of mapping, in MB.
struct MappingShare {
    double pss_mb = 0;
    double uss_mb = 0;  ///< Private_Clean + Private_Dirty
};

/// What /proc/PID/smaps says about one process, summed by kind of mapping.
struct ProcessMemory {
    pid_t pid = 0;
    std::string name;  ///< comm
    double pss_mb = 0;
    double uss_mb = 0;
    std::map<std::string, MappingShare> by_kind;
};

/// The memory of a set of processes counted three ways. Summed PSS splits
/// each shared page among every process on the machine that maps it, so it
/// moves with whatever else runs; summed USS leaves out every page shared
/// with anyone; the distinct resident pages (from /proc/PID/pagemap, whose
/// frame numbers only root can read) count each physical page the set maps
/// once, whoever else maps it too, and so depend on the set alone.
struct TreeMemory {
    double pss_mb = 0;
    double uss_mb = 0;
    double distinct_mb = 0;  ///< NAN when the frame numbers cannot be read
    /// Distinct pages by kind of mapping; a page mapped under two kinds
    /// counts under the first in MappingKinds().
    std::map<std::string, double> distinct_by_kind;
    std::vector<ProcessMemory> processes;
};

/// Measures `pids` now; processes that vanish meanwhile are left out.
TreeMemory MeasureMemory(const std::vector<pid_t>& pids);

/// The kinds of mapping, in the order the breakdown prints them.
const std::vector<std::string>& MappingKinds();

/// The kind of a mapping, from its name in /proc/PID/smaps ("" for an
/// anonymous one): fonts, ICU data, GL and media libraries, and so on.
const std::string& MappingKind(const std::string& name);

}  // namespace mossbright::bench
