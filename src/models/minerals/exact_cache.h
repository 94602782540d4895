#pragma once
// A small memory of answers for a model whose answer depends only on what it
// is asked: the question is compared whole (no tolerance), the most recent
// answers are kept, the oldest forgotten first. One per model instance, so a
// thread's models never share one.

#include <cstddef>
#include <utility>
#include <vector>

namespace klv {

template <class Question, class Answer>
class TExactCache {
public:
    explicit TExactCache(std::size_t Capacity) : Capacity(Capacity) {}

    // The answer to a question asked before, or null.
    const Answer* Find(const Question& q) {
        // Newest first: a question is most often repeated soon.
        for (std::size_t k = 0; k < Entries.size(); ++k) {
            const std::size_t i = (Next + Entries.size() - 1 - k) % Entries.size();
            if (Entries[i].first == q) {
                ++HitCount;
                return &Entries[i].second;
            }
        }
        return nullptr;
    }

    void Store(Question q, Answer a) {
        if (Capacity == 0) return;
        if (Entries.size() < Capacity) {
            Entries.emplace_back(std::move(q), std::move(a));
            Next = Entries.size() % Capacity;
        } else {
            Entries[Next] = {std::move(q), std::move(a)};
            Next = (Next + 1) % Capacity;
        }
    }

    void Clear() {
        Entries.clear();
        Next = 0;
        HitCount = 0;
    }

    std::size_t Size() const { return Entries.size(); }
    long Hits() const { return HitCount; }

private:
    std::size_t Capacity;
    std::vector<std::pair<Question, Answer>> Entries;
    std::size_t Next = 0;  // where the next answer goes once full
    long HitCount = 0;
};

}  // namespace klv
