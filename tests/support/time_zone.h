#pragma once
// A test's time zone: TZ set for the fixture's lifetime, the zone found before restored.
#include <cstdlib>
#include <ctime>
#include <string>

namespace zepral::testing {

class zoneFixture {
  public:
    explicit zoneFixture(const char* zone) {
        if (const char* tz = std::getenv("TZ"))
            saved_ = tz;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~zoneFixture() {
        if (saved_.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", saved_.c_str(), 1);
        ::tzset();
    }

  private:
    std::string saved_;
};

} // namespace zepral::testing
