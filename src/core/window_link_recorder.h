#pragma once
// A window link for test programs: it records every call in order and answers
// the Abort/Ignore question from a script. Install it with TScopedWindowLink.
// Safe to call from several threads at once.

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/window_link.h"

namespace klv {

class TWindowLinkRecorder : public TWindowLink {
public:
    enum class TCallKind { Output, DebugOutput, LineMessage, Question, LogLine, DebugPaneShown };

    struct TCall {
        TCallKind kind;
        std::string text;
        friend bool operator==(const TCall&, const TCall&) = default;
    };

    void AddLineToOutput(const std::string& NewLine) override { Record(TCallKind::Output, NewLine); }
    void AddLineToDebugOutput(const std::string& NewLine) override { Record(TCallKind::DebugOutput, NewLine); }
    void ShowLineMessage(const std::string& NewLine) override { Record(TCallKind::LineMessage, NewLine); }
    void AppendLogLine(const std::string& Line) override { Record(TCallKind::LogLine, Line); }

    TAbortIgnore AskAbortOrIgnore(const std::string& Text) override {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.push_back({TCallKind::Question, Text});
        if (answers_.empty()) return defaultAnswer_;
        TAbortIgnore answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    // The Yes/Abort question is recorded as a Question and answered from the
    // same script: Abort for Abort, Yes for Ignore.
    TYesAbort AskYesOrAbort(const std::string& Text) override {
        return AskAbortOrIgnore(Text) == TAbortIgnore::Abort ? TYesAbort::Abort : TYesAbort::Yes;
    }
    void ShowDebugPane() override { Record(TCallKind::DebugPaneShown, std::string()); }

    // The answers to the next questions, in order; after them the default.
    void ScriptAnswers(std::initializer_list<TAbortIgnore> answers) {
        std::lock_guard<std::mutex> guard(mutex_);
        answers_.insert(answers_.end(), answers.begin(), answers.end());
    }
    // The answer once the script is used up (Ignore to begin with).
    void SetDefaultAnswer(TAbortIgnore answer) {
        std::lock_guard<std::mutex> guard(mutex_);
        defaultAnswer_ = answer;
    }

    std::vector<TCall> Calls() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return calls_;
    }
    // The texts of the calls of one kind, in order.
    std::vector<std::string> Texts(TCallKind kind) const {
        std::lock_guard<std::mutex> guard(mutex_);
        std::vector<std::string> texts;
        for (const TCall& c : calls_)
            if (c.kind == kind) texts.push_back(c.text);
        return texts;
    }
    std::size_t Count(TCallKind kind) const {
        std::lock_guard<std::mutex> guard(mutex_);
        std::size_t n = 0;
        for (const TCall& c : calls_)
            if (c.kind == kind) ++n;
        return n;
    }
    std::size_t CallCount() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return calls_.size();
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.clear();
        answers_.clear();
    }

private:
    void Record(TCallKind kind, const std::string& text) {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.push_back({kind, text});
    }

    mutable std::mutex mutex_;
    std::vector<TCall> calls_;
    std::deque<TAbortIgnore> answers_;
    TAbortIgnore defaultAnswer_ = TAbortIgnore::Ignore;
};

}  // namespace klv
