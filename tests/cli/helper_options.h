// The options quarvel-cli's helper table gives a helper's command (for the
// shells' completions) against those the helper program's parser declares:
// a test of each helper program links its command and calls this.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/helpers.h"

namespace quarvel::cli {

inline void expectHelperTableHasItsOptions(const std::string& name) {
    const Command* cmd = findCommand(name);
    const HelperCommand* helper = findHelperCommand(name);
    ASSERT_NE(cmd, nullptr) << name;
    ASSERT_NE(helper, nullptr) << name;
    auto sorted = [](std::vector<OptionInfo> v) {
        std::sort(v.begin(), v.end(), [](const OptionInfo& a, const OptionInfo& b) { return a.names < b.names; });
        return v;
    };
    const auto declared = sorted(commandOptions(*cmd)), listed = sorted(helper->options);
    auto text = [](const std::vector<OptionInfo>& v) {
        std::string s;
        for (const auto& o : v) {
            for (const auto& n : o.names) s += n + ",";
            s += (o.value.empty() ? "" : " " + o.value) + "; ";
        }
        return s;
    };
    EXPECT_EQ(text(listed), text(declared)) << "cli/helpers.cpp lists other options for " << name
                                            << " than its program declares";
}

}  // namespace quarvel::cli
