// Visual format strings: any text gives constraints or an error; every constraint names only the given views or
// their superview, keeps its priority within 1...1000, and the views lay out with them without a crash.
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

#include <set>

using namespace vyra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto root = std::make_shared<View>(Rect { 0, 0, 320, 480 });
    std::map<std::string, std::shared_ptr<View>> views;
    for (const char* name : { "v", "a", "b", "table" }) {
        auto view = std::make_shared<View>(Rect { 0, 0, 10, 10 });
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addSubview(view);
        views[name] = view;
    }
    views["loose"] = std::make_shared<View>();
    std::map<std::string, double> metrics { { "l", 25 }, { "t", 8 }, { "m", -3.5 } };
    std::set<const View*> known { root.get() };
    for (auto& entry : views)
        known.insert(entry.second.get());

    // The first line is the options, the rest the format.
    auto input = fuzz::textOf(data, size);
    unsigned options = 0;
    if (auto nl = input.find('\n'); nl != std::string_view::npos) {
        for (char c : input.substr(0, nl))
            options = options * 31 + static_cast<unsigned char>(c);
        input.remove_prefix(nl + 1);
    }
    auto made = LayoutConstraint::constraintsWithVisualFormat(std::string(input), options, metrics, views);
    if (!made)
        return 0;
    for (auto& constraint : *made) {
        VYRA_FUZZ_CHECK(constraint);
        VYRA_FUZZ_CHECK(known.count(constraint->firstItemPointer()));
        VYRA_FUZZ_CHECK(!constraint->secondItemPointer() || known.count(constraint->secondItemPointer()));
        VYRA_FUZZ_CHECK(constraint->priority() >= 1 && constraint->priority() <= 1000);
    }
    root->addConstraints(*made);
    root->layoutIfNeeded();
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    return {
        "|-(l)-[v]-(t)-|",
        "V:[v(==table)]",
        "V:|[v]|",
        "H:|[a]-(8)-[b]|",
        "|-l-[a(18)]-8-[b]",
        "V:|-(10)-[b]-(15)-|",
        "[v(>=m,<=100@250)]-(==5,>=2@750)-[table]",
        "x\nH:[a]-[b(==a)]-[v]",
    };
}
