/*
 * Hands out preview sessions from an installed factory, or one that shows nothing when there is no
 * factory or it returns null, so callers get a session either way.
 */
#include "advanced_page/preview_session.h"

namespace quarvel {

AdvPreviewSession* g_pAdvSession = nullptr;

namespace {

class NullPreviewSession : public AdvPreviewSession {
public:
    bool start(const QString&, QWidget*, QString*) override { return true; }
    void stop() override {}
};

AdvPreviewSessionFactory& factory() {
    // Built on first use, so setting it during static initialization works too.
    static AdvPreviewSessionFactory f;
    return f;
}

}  // namespace

void setAdvPreviewSessionFactory(AdvPreviewSessionFactory f) { factory() = std::move(f); }

std::unique_ptr<AdvPreviewSession> makeAdvPreviewSession() {
    // A factory that makes nothing still leaves the page a session.
    if (const AdvPreviewSessionFactory& make = factory()) {
        if (auto s = make()) return s;
    }
    return std::make_unique<NullPreviewSession>();
}

}  // namespace quarvel
