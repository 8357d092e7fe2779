#include "browser/PageView.h"

#include <utility>

#include "platform/system/HeapTrim.h"

namespace mossbright {
namespace {

/// How long a refresh waits at most for its first request to go out before
/// it reads the page again.
constexpr guint RereadAtLatestMs = 1000;

}  // namespace

PageView::PageView(const PageReader& read, ImageSession& session, PageViewObserver& observer)
    : read_(read), session_(session), observer_(observer) {}

PageView::~PageView() {
    DropReread();
    if (layoutSource_) g_source_remove(layoutSource_);
}

void PageView::Navigate(const std::string& path) {
    path_ = path;
    Load(/*again=*/false);
}

void PageView::Refresh() {
    if (path_.empty()) return;
    // A view showing a line goes back to its page once it can be read (the
    // editor rewrote the pages).
    if (!page_) return Load(/*again=*/false);
    // The pictures are what the user waits for, and their addresses are
    // those of the page on show: they are asked first, and the page is read
    // and parsed again once the first request is on its way. A page read
    // again with other addresses asks for the new ones then.
    NewRequests();
    failures_.clear();
    for (const std::string& address : page_->ImageAddresses()) Ask(address);
    if (requests_->outstanding() == 0) return Load(/*again=*/true);
    // A request that cannot go out (a host that never takes the connection)
    // holds the page's new text back a moment at most.
    DropReread();
    rereadSource_ =
        g_timeout_add_full(G_PRIORITY_DEFAULT, RereadAtLatestMs, &PageView::Reread, this, nullptr);
    requests_->WhenFirstWritten([this] {
        DropReread();
        rereadSource_ = g_idle_add_full(G_PRIORITY_DEFAULT, &PageView::Reread, this, nullptr);
    });
}

gboolean PageView::Reread(gpointer data) {
    auto* self = static_cast<PageView*>(data);
    self->rereadSource_ = 0;
    self->Load(/*again=*/true);
    return G_SOURCE_REMOVE;
}

void PageView::ShowMessage(const std::string& text) {
    DropReread();
    requests_.reset();
    asked_.clear();
    page_.reset();
    pictures_.clear();
    failures_.clear();
    observer_.MessageShown(text);
}

void PageView::UpdateSoon() {
    LayoutDue();
}

void PageView::Load(bool again) {
    DropReread();
    if (requests_) requests_->WhenFirstWritten(nullptr);
    std::string bytes;
    if (const FileOutcome read = read_(path_, bytes); !read.ok()) {
        return ShowMessage(ProblemLine(read));
    }
    if (!again) {
        // The outstanding requests of the page replaced go first, so that
        // none of their answers reaches the new page, which starts at its
        // top with no pictures.
        NewRequests();
        pictures_.clear();
        failures_.clear();
        top_ = 0;
    }
    page_ = std::make_unique<PageLayout>(bytes);
    std::map<std::string, std::shared_ptr<const Picture>> kept;
    std::set<std::string> onPage;
    for (const std::string& address : page_->ImageAddresses()) {
        onPage.insert(address);
        if (const auto picture = pictures_.find(address); picture != pictures_.end()) {
            page_->SetPicture(address, picture->second->animation());
            kept.insert(*picture);
        } else if (const auto failure = failures_.find(address); failure != failures_.end()) {
            page_->SetBroken(address, failure->second);
        }
        if (!asked_.contains(address)) Ask(address);
    }
    // What the page no longer shows is let go; the answers still to come for
    // it are not the page's.
    pictures_ = std::move(kept);
    std::erase_if(asked_, [&](const std::string& address) { return !onPage.contains(address); });
    observer_.PageReplaced();
    reflow_ = true;
    LayoutDue();
}

void PageView::NewRequests() {
    requests_ = std::make_unique<ImageRequests>(session_);
    asked_.clear();
}

void PageView::Ask(const std::string& address) {
    asked_.insert(address);
    requests_->Fetch(address, [this](const std::string& url, const ImageOutcome& outcome) {
        OnPicture(url, outcome);
    });
}

void PageView::OnPicture(const std::string& address, const ImageOutcome& outcome) {
    if (!page_ || !asked_.contains(address)) return;
    // The load's last answer: what it allocated on the way goes back.
    if (requests_->outstanding() == 0) TrimHeapSoon();
    // A cache's word that the picture is unchanged keeps the one on show.
    if (outcome.failure.kind() == FetchFailure::NotModified && pictures_.contains(address)) return;
    bool resized;
    if (outcome.picture) {
        pictures_[address] = outcome.picture;
        failures_.erase(address);
        resized = page_->SetPicture(address, outcome.picture->animation());
    } else {
        pictures_.erase(address);
        failures_[address] = outcome.failure.Text();
        resized = page_->SetBroken(address, failures_[address]);
    }
    if (resized) reflow_ = true;
    // One layout for every picture that arrived in this turn of the main
    // loop, not one per picture.
    LayoutDue();
}

void PageView::LayoutDue() {
    if (layoutSource_) return;
    // Before the toolkit's own resize and redraw, which come at lower
    // priorities.
    layoutSource_ = g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<PageView*>(data);
            self->layoutSource_ = 0;
            self->observer_.Update(std::exchange(self->reflow_, false));
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void PageView::DropReread() {
    if (rereadSource_) g_source_remove(rereadSource_);
    rereadSource_ = 0;
}

}  // namespace mossbright
