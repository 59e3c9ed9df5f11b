#pragma once
// The target of SQL Server mode: statements executed one at a time.

#include <string>
#include <string_view>

namespace pendrel {

class IDatabaseConnection {
public:
    virtual ~IDatabaseConnection() = default;
    // Executes one command; false when the target rejected it.
    virtual bool Execute(std::u16string_view statement) = 0;
    // Description of the last failure, as the target reported it.
    virtual std::u16string ErrorDescription() const = 0;
};

}  // namespace pendrel
