#pragma once

#include <string>
#include <utility>

namespace mossbright {

/// What an operation gave: success, or a failure of a kind the code can
/// test. The words a user is shown are derived from the kind and its
/// details by the kind's own `Describe`, so that a message is never the
/// thing a caller or a test compares.
///
/// `Kind` is an enumeration whose zero value (conventionally `Ok`) means
/// success. The header that declares it also declares, in the same
/// namespace, `std::string Describe(const Outcome<Kind>&)`, which Text()
/// finds by argument-dependent lookup.
template <typename Kind>
class [[nodiscard]] Outcome {
  public:
    /// Success.
    Outcome() = default;

    static Outcome Success() { return {}; }
    /// A failure of `kind`, with what its text needs: `code` (an errno
    /// value, an HTTP status...), `subject` (a path, a host, a status
    /// line...) and `detail` (a second name, such as the file at the end of
    /// a path's links).
    static Outcome Failure(Kind kind, int code = 0, std::string subject = {},
                           std::string detail = {}) {
        Outcome outcome;
        outcome.kind_ = kind;
        outcome.code_ = code;
        outcome.subject_ = std::move(subject);
        outcome.detail_ = std::move(detail);
        return outcome;
    }

    bool ok() const { return kind_ == Kind{}; }
    Kind kind() const { return kind_; }
    int code() const { return code_; }
    const std::string& subject() const { return subject_; }
    const std::string& detail() const { return detail_; }

    /// What the user is told; empty on success.
    std::string Text() const { return ok() ? std::string() : Describe(*this); }

    friend bool operator==(const Outcome&, const Outcome&) = default;

  private:
    Kind kind_{};
    int code_ = 0;
    std::string subject_;
    std::string detail_;
};

}  // namespace mossbright
