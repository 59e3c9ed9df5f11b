#include "engine/layout_detection.h"

namespace pendrel {

namespace {

// Why the number on the boot page did not settle the layout by itself.
std::string WhyTheCatalogWasRead(const BootPageReading& boot) {
    switch (boot.state) {
        case BootPageReading::State::Unreadable: return "the boot page could not be read";
        case BootPageReading::State::NotBootPage: return "page 9 is not a boot page (zeroed or damaged)";
        case BootPageReading::State::Torn:
            return "the boot page fails its checksum or torn-page check (its version number, " +
                   std::to_string(boot.number) + ", is not trusted)";
        case BootPageReading::State::FileTooSmall: return "the file ends before the boot page";
        case BootPageReading::State::Read: break;
    }
    if (LookupBootVersion(boot.number) != nullptr) {
        return "boot page version " + BootVersionText(boot.number) + " does not settle the layout";
    }
    if (boot.number > NewestKnownBootVersion()) {
        return "boot page version " + std::to_string(boot.number) + " is newer than every known version";
    }
    return "boot page version " + std::to_string(boot.number) + " is not a known version";
}

std::string Layout(SqlVersion version) { return std::string(LayoutName(version)) + " layout"; }

}  // namespace

std::string LayoutDecision::Explanation() const {
    const std::string evidence = catalog ? catalog->Summary() : std::string();
    switch (source) {
        case LayoutSource::BootPage:
            return Layout(layout) + ", from the boot page version " + BootVersionText(boot.number);
        case LayoutSource::Catalog:
            return Layout(layout) + ", decided from the catalog: " + WhyTheCatalogWasRead(boot) + "; the file holds " +
                   evidence;
        case LayoutSource::BootPageUnconfirmed: {
            const std::string from = boot.state == BootPageReading::State::Torn
                                         ? "the version number " + BootVersionText(boot.number) +
                                               " of a boot page that fails its checksum or torn-page check"
                                         : "the boot page version " + BootVersionText(boot.number);
            return Layout(layout) + ", guessed from " + from + "; the catalog did not confirm it (" + evidence + ")";
        }
        case LayoutSource::NewerThanKnown: {
            std::string text = Layout(layout) + " (the newest): boot page version " + std::to_string(boot.number) +
                               " is newer than every known version, the newest known being " +
                               BootVersionText(NewestKnownBootVersion());
            if (catalog && catalog->Verdict()) text += "; the catalog agrees (" + evidence + ")";
            return text;
        }
        case LayoutSource::NoBootPage:
            return "not detected: the file ends before the boot page; scanned with the 2005-and-later rules";
        case LayoutSource::Undecided:
            return "not detected: " + WhyTheCatalogWasRead(boot) + " and the catalog does not decide (" + evidence +
                   ")";
    }
    return {};
}

LayoutDecision DetectLayout(CFile64& file, const std::function<bool()>& stop) {
    LayoutDecision decision;
    decision.boot = ReadBootPage(file);
    if (decision.boot.state == BootPageReading::State::FileTooSmall) {
        decision.source = LayoutSource::NoBootPage;
        return decision;
    }
    const bool numberRead = decision.boot.state == BootPageReading::State::Read;
    // The number of a torn boot page is only a last resort when the catalog does not decide.
    const bool numberSeen = numberRead || decision.boot.state == BootPageReading::State::Torn;
    const BootVersionRange* range = numberSeen ? LookupBootVersion(decision.boot.number) : nullptr;
    if (numberRead && range != nullptr && range->layoutCertain) {
        decision.layout = range->layout;
        decision.source = LayoutSource::BootPage;
        return decision;
    }

    decision.catalog = ProbeCatalogLayout(file, stop);
    const std::optional<SqlVersion> shown = decision.catalog->Verdict();
    const bool newer = numberRead && decision.boot.number > NewestKnownBootVersion();
    if (newer && (!shown || *shown == SqlVersion::Sql2008)) {
        // An older catalog under a number this high means the number is damaged.
        decision.layout = SqlVersion::Sql2008;
        decision.source = LayoutSource::NewerThanKnown;
    } else if (shown) {
        decision.layout = *shown;
        decision.source = LayoutSource::Catalog;
    } else if (range != nullptr) {
        decision.layout = range->layout;
        decision.source = LayoutSource::BootPageUnconfirmed;
    }
    return decision;
}

}  // namespace pendrel
