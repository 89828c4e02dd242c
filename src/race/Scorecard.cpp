#include "race/Scorecard.h"

#include <string_view>

namespace munch {

namespace {

// Every clone adds a "(Clone)", and opponents are clones of clones in some scenes; players never want
// to read that suffix. One left-to-right pass, like a plain find-and-replace.
std::string WithoutCloneSuffixes(const std::string& name) {
    constexpr std::string_view kSuffix = "(Clone)";
    std::string out;
    out.reserve(name.size());
    std::size_t from = 0;
    for (std::size_t at = name.find(kSuffix); at != std::string::npos; at = name.find(kSuffix, from)) {
        out.append(name, from, at - from);
        from = at + kSuffix.size();
    }
    out.append(name, from, std::string::npos);
    return out;
}

}  // namespace

void Scorecard::Initialize(const std::string& name) {
    if (nameText) nameText->text = WithoutCloneSuffixes(name);
    if (scoreText) scoreText->text = "0";
}

void Scorecard::SetScore(int32_t score) {
    if (scoreText) scoreText->text = std::to_string(score);
}

}  // namespace munch
