/*
 * Builds the delimited lines of the result tables and puts them into result files, either at once
 * or through a hold that records the writes for a later replay. A TResultLine gathers the fields;
 * a TResultFile opens its name through the run's shared TResultFileSet, writes the line and
 * closes. Rows added to a table go straight to a descriptor and are cut back when they fail, while
 * a file written whole goes through a buffered writer and counts once it is closed. Failures are
 * noted in the set, then thrown under the result file's name. The composition helpers walk the
 * same selections for labels and values, which keeps the columns aligned.
 */
#include "run/result_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/text_utils.h"
#include "run/result_file_set.h"

namespace klv {

// ---- one line ------------------------------------------------------------------------

TResultLine TResultLine::ForRun() { return TResultLine(Calc_Options.CSV_Delimiter, Calc_Options.DecimalSeparator); }

std::string TResultLine::Num(double Value) const { return FloatToStrWithSeparator(separator_, Value); }

// Each field brings its own trailing delimiter, so a line that must not end in one closes with
// Last.
TResultLine& TResultLine::Text(std::string_view Field) {
    line_ += CsvField(Field, delimiter_);
    line_ += delimiter_;
    return *this;
}

TResultLine& TResultLine::Number(double Value) {
    return std::isfinite(Value) ? Text(Num(Value)) : Text(NotDetermined_Text);
}

// The zero limit is a fraction, scaled by 100 here for wt% and by 1e6 in ContentPpm, so both units
// cut at the same content. A NaN fails the comparison and reaches Number, which writes it as not
// determined.
TResultLine& TResultLine::ContentWt(double Value) {
    return std::fabs(Value) < ZeroContent_Fraction * 100 ? Text("0") : Number(Value);
}

TResultLine& TResultLine::ContentPpm(double Value) {
    return std::fabs(Value) < ZeroContent_Fraction * 1e6 ? Text("0") : Number(Value);
}

TResultLine& TResultLine::Integer(long long Value) { return Text(std::to_string(Value)); }

TResultLine& TResultLine::NumberOrAbsent(bool Exists, double Value) {
    return Exists ? Number(Value) : Text(Absent_Text);
}

TResultLine& TResultLine::NumberOrNotDetermined(double Value) {
    return std::isfinite(Value) ? Number(Value) : Text(NotDetermined_Text);
}

// Evaluated is tested first, so an undetermined liquidus that was not evaluated is still written
// as absent. TK is in kelvin and the column in Celsius: 1473.15 gives 1200.
TResultLine& TResultLine::Liquidus(bool Evaluated, bool Undetermined, double TK) {
    if (!Evaluated) return Text(Absent_Text);
    return Undetermined ? Text(NotDetermined_Text) : Number(TK - 273.15);
}

TResultLine& TResultLine::Flag(bool Value) { return Text(Value ? "Y" : "N"); }

TResultLine& TResultLine::Last(std::string_view Field) {
    line_ += CsvField(Field, delimiter_);
    return *this;
}

// Neither quotes nor adds a delimiter; the caller supplies both where the line needs them.
TResultLine& TResultLine::Raw(std::string_view Text) {
    line_ += Text;
    return *this;
}

// ---- one file --------------------------------------------------------------------------

namespace {

// One pointer per thread, so a hold set on one thread leaves the writes of the others alone.
thread_local TResultFileHold* ThreadHold = nullptr;

// A hold that is installed but has stopped holding counts as none, and writes then go to the files
// directly.
TResultFileHold* ActiveHold() { return ThreadHold != nullptr && ThreadHold->Holding() ? ThreadHold : nullptr; }

}  // namespace

// Scopes nest by remembering the hold before them, so they must end in reverse order on the thread
// that made them.
TScopedResultFileHold::TScopedResultFileHold(TResultFileHold& Hold) : previous_(ThreadHold) { ThreadHold = &Hold; }

TScopedResultFileHold::~TScopedResultFileHold() { ThreadHold = previous_; }

namespace {

std::mutex LineHookLock;
TResultLineHook LineHook;
std::atomic<bool> LineHookSet{false};  // read first: a row without a hook takes no lock

// The hook is copied under the lock and called outside it, so a hook may itself call
// SetResultLineHook without a deadlock. A call already under way can still reach a hook that has
// just been replaced.
void CallLineHook(const std::string& FileName, const std::string& WorkingPath, std::string_view Line) {
    TResultLineHook hook;
    {
        std::lock_guard<std::mutex> guard(LineHookLock);
        hook = LineHook;
    }
    if (hook) hook(FileName, WorkingPath, Line);
}

// The number of line ends in the first Size bytes of the file open (for
// writing) at Fd, which is at Path; -1 when it cannot be read.
long long LinesBefore(int Fd, const std::string& Path, long long Size) {
    int in = ::open(("/proc/self/fd/" + std::to_string(Fd)).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat own {}, other {};
    if (in < 0) in = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return -1;
    // Opened by path, the file could be another one that has since taken the name; equal device
    // and inode prove that the lines counted belong to the file at Fd.
    if (::fstat(Fd, &own) != 0 || ::fstat(in, &other) != 0 || own.st_dev != other.st_dev ||
        own.st_ino != other.st_ino) {
        ::close(in);
        return -1;
    }
    long long lines = 0;
    char buffer[65536];
    for (long long at = 0; at < Size;) {
        // Never reads past Size, so bytes of a cut row after it are not counted. For a Size of
        // 100000, full reads take 65536 and then 34464 bytes.
        const std::size_t want = static_cast<std::size_t>(std::min<long long>(Size - at, sizeof buffer));
        const ssize_t n = ::pread(in, buffer, want, static_cast<off_t>(at));
        // An end of file before Size counts as a failure too, as a partial count would name a
        // wrong line.
        if (n <= 0) {
            lines = -1;
            break;
        }
        lines += std::count(buffer, buffer + n, '\n');
        at += n;
    }
    ::close(in);
    return lines;
}

// " line N" of a table's last whole line, empty when it is not known.
std::string LineText(long long Lines) { return Lines < 0 ? std::string() : ", line " + std::to_string(Lines); }

}  // namespace

void SetResultLineHook(TResultLineHook Hook) {
    std::lock_guard<std::mutex> guard(LineHookLock);
    LineHook = std::move(Hook);
    // Stored after the hook and with release order, so a writer that sees the flag goes on to find
    // the hook in place.
    LineHookSet.store(static_cast<bool>(LineHook), std::memory_order_release);
}

TResultFile::TResultFile(const std::string& FileName, TResultOpen Mode) : name_(FileName) {
    TResultFileSet& set = RunResultFiles();
    // Decided once, here: an object made under a hold sends its later lines and its close to that
    // hold too, and touches no file.
    if ((hold_ = ActiveHold()) != nullptr) {
        // Whether the file will exist when the write is made is not known
        // yet; the held runs only create their files.
        created_ = Mode == TResultOpen::Create || !set.Exists(FileName);
        hold_->Hold({TResultFileWrite::TKind::Open, FileName, {}, {}, Mode});
        return;
    }
    TResultFileSet::TOpened opened;
    try {
        opened = set.Open(FileName, Mode);
    } catch (const EInOutError& e) {
        // The destructor does not run for an object whose constructor throws, so the failure must
        // be noted here.
        set.NoteFailure(FileName, e.Code, e.what());
        throw;
    }
    writer_ = std::move(opened.Writer);
    fd_ = opened.Fd;
    size_ = opened.Size;
    whole_ = opened.Whole;
    // Also true when an append found no file, which tells AppendRow to write the header first.
    created_ = Mode == TResultOpen::Create || !opened.Existed;
    row_ = Mode != TResultOpen::Create;
    inSet_ = opened.InSet;
}

TResultFile::~TResultFile() {
    // Reached with an open descriptor when Close was not called, as after an exception; the result
    // of this close is not reported.
    if (fd_ >= 0) ::close(fd_);
    // A file written whole that was not closed holds no result.
    if (inSet_ && !closed_) RunResultFiles().NotWritten(name_, 0);
}

void TResultFile::WriteLine(std::string_view Line) {
    if (hold_ != nullptr) {
        hold_->Hold({TResultFileWrite::TKind::Line, name_, {}, std::string(Line), {}});
        return;
    }
    // The hook runs before the write, so it also sees a line that then fails. Held lines return
    // earlier and meet it when they are replayed.
    if (LineHookSet.load(std::memory_order_acquire)) {
        std::string text(Line);
        text += "\r\n";
        CallLineHook(name_, fd_ >= 0 ? RunResultFiles().WorkingPath(name_) : writer_->WorkingPath().string(), text);
    }
    if (fd_ < 0) {
        // Written whole under a name of its own and put in place only once
        // closed: its lines go out through the writer's buffer.
        try {
            if (writer_ == nullptr) throw EInOutError(name_ + ": the file is not open", EBADF);
            writer_->WriteLine(Line);
        } catch (const EInOutError& e) {
            Failed(e);
        }
        firstLine_ = false;
        return;
    }
    std::size_t written = 0;
    if (const int code = WriteRow(fd_, Line, name_, written)) {
        const EInOutError e(name_ + ": cannot write to the file", code);
        // Must come before Failed, which always throws. With size_ at 120, a 40-byte row that
        // breaks off after 15 bytes leaves 135, and the file is cut back to 120.
        TakeBack(size_, e);
        Failed(e);
    }
    // Moves only after a whole row, so size_ stays the length to which a failed row is cut back.
    size_ += static_cast<long long>(written);
    // A row added to a table, whole and handed to the system: the run has a result.
    if (!(created_ && firstLine_)) RunResultFiles().RowWritten(name_);
    // Cleared after the test above, so the first line of a new table, its header, is not reported
    // as a row, whereas the first line added to an existing table is.
    firstLine_ = false;
}

// Restores the table to Size bytes and leaves a note of the outcome in the set. It does not throw;
// the caller reports the write failure itself.
void TResultFile::TakeBack(long long Size, const EInOutError& e) {
    if (fd_ < 0 || Size < 0) return;
    TResultFileSet& set = RunResultFiles();
    const std::string head = "Could not write a row to " + name_ + ": " + (e.Code != 0 ? SystemReason(e.Code) : e.what());
    if (created_ && firstLine_) {
        // Not even its first line: the table goes, so that no later row finds it without its header.
        set.Unmake(name_, fd_);
        set.NoteTakenBack("Could not write " + name_ + ": " + (e.Code != 0 ? SystemReason(e.Code) : e.what()) +
                          ". The table was not made.");
        return;
    }
    const long long lines = LinesBefore(fd_, set.WorkingPath(name_), Size);
    if (::ftruncate(fd_, static_cast<off_t>(Size)) != 0) {
        set.NoteTakenBack(head + ". The row could not be taken back (" + SystemReason(errno) +
                          "), so the table may end with a cut row after its last whole row" + LineText(lines) + ".");
        return;
    }
    if (lines == 1)
        set.NoteTakenBack(head + ". The row was taken back, so the table holds only its header line.");
    else
        set.NoteTakenBack(head + ". The row was taken back, so the table ends with its last whole row" +
                          LineText(lines) + ".");
}

void TResultFile::Close() {
    if (hold_ != nullptr) {
        hold_->Hold({TResultFileWrite::TKind::Close, name_, {}, {}, {}});
        return;
    }
    if (fd_ >= 0) {
        const int fd = fd_;
        // Cleared before the close, because the number may be reused for another file at once and
        // the destructor must not close it again.
        fd_ = -1;
        closed_ = true;
        // On Linux an interrupted close has already released the descriptor, so EINTR is no
        // failure. As closed_ is already set, Failed does not report the table as not written.
        if (::close(fd) != 0 && errno != EINTR) Failed(EInOutError(name_ + ": cannot close the file", errno));
        return;
    }
    try {
        if (writer_ == nullptr) throw EInOutError(name_ + ": the file is not open", EBADF);
        writer_->Close();
        // Set only after the writer closed without an error; otherwise Failed finds it false and
        // tells the set that the file was not written.
        closed_ = true;
        if (whole_) RunResultFiles().Closed(name_);
    } catch (const EInOutError& e) {
        Failed(e);
    }
}

// Always throws, so code after a call to it does not run.
void TResultFile::Failed(const EInOutError& e) {
    // Named by the result file, not by where its bytes were going.
    TResultFileSet& set = RunResultFiles();
    set.NoteFailure(name_, e.Code, e.what());
    // A file written whole that failed never takes the place of the file before it.
    if (inSet_ && !closed_) {
        set.NotWritten(name_, e.Code);
        // Keeps the destructor from reporting the same file a second time.
        inSet_ = false;
    }
    // With a system code the message becomes the name and the system's reason; without one the
    // original text is kept.
    if (e.Code != 0) throw EInOutError(name_ + ": " + SystemReason(e.Code), e.Code);
    throw EInOutError(name_ + ": " + e.what(), e.Code);
}

void WriteHeaderFile(const std::string& FileName, std::string_view Header) {
    // Held as a single entry, not as open, line and close; the replay calls this function again.
    if (TResultFileHold* hold = ActiveHold()) {
        hold->Hold({TResultFileWrite::TKind::Header, FileName, std::string(Header), {}, {}});
        return;
    }
    TResultFile f(FileName, TResultOpen::Create);
    f.WriteLine(Header);
    f.Close();
}

void AppendRow(const std::string& FileName, std::string_view Header, std::string_view Row) {
    if (TResultFileHold* hold = ActiveHold()) {
        hold->Hold({TResultFileWrite::TKind::Row, FileName, std::string(Header), std::string(Row), {}});
        return;
    }
    TResultFile f(FileName, TResultOpen::AppendOrCreate);
    // The header goes in only when this call made the file, so repeated calls give one header
    // followed by the rows.
    if (f.Created() && !Header.empty()) f.WriteLine(Header);
    f.WriteLine(Row);
    f.Close();
}

// Replays the held writes in the order they were recorded. It needs a thread without an active
// hold, or the writes would merely be held again. Files still open when it ends or throws are
// destroyed unclosed, and a whole file among them counts as not written.
void WriteHeldResults(const std::vector<TResultFileWrite>& Writes) {
    std::vector<std::unique_ptr<TResultFile>> open;
    const auto find = [&open](const std::string& name) -> TResultFile& {
        // Searched from the newest, so when a name was opened twice its lines go to the later
        // opening.
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if ((*it)->FileName() == name) return **it;
        throw EInOutError("The result file " + name + " was written before it was opened");
    };
    for (const TResultFileWrite& w : Writes) {
        switch (w.Kind) {
            case TResultFileWrite::TKind::Header: WriteHeaderFile(w.FileName, w.Header); break;
            case TResultFileWrite::TKind::Row: AppendRow(w.FileName, w.Header, w.Text); break;
            case TResultFileWrite::TKind::Open:
                open.push_back(std::make_unique<TResultFile>(w.FileName, w.Mode));
                break;
            case TResultFileWrite::TKind::Line: find(w.FileName).WriteLine(w.Text); break;
            case TResultFileWrite::TKind::Close: {
                TResultFile& f = find(w.FileName);
                f.Close();
                // Matched by address, since another entry may bear the same name; f must not be
                // used after this.
                std::erase_if(open, [&f](const std::unique_ptr<TResultFile>& p) { return p.get() == &f; });
                break;
            }
        }
    }
}

// ---- texts -----------------------------------------------------------------------------

std::string ResultWriteErrorText(std::string_view FileText, std::string_view Routine, std::string_view SampleName,
                                 const EInOutError& Cause) {
    return WithWriteFailure(ResultWriteErrorText(FileText, Routine, SampleName), Cause);
}

std::string ResultWriteErrorText(std::string_view FileText, std::string_view Routine, std::string_view SampleName) {
    std::string text = "An error writing to ";
    text += FileText;
    text += " (from ";
    text += Routine;
    text += " with ";
    text += SampleName;
    text += "). Either the file with this name is opened in another program, or there is a disk problem. "
            "Calculation aborted.";
    return text;
}

// Meant for a caught write error: it returns when the set's commit has not failed, and the caller
// then handles Cause itself.
void RaiseWhenResultsNotReplaced(const EInOutError& Cause) {
    if (RunResultFiles().CommitFailed()) throw EResultsNotReplaced(Cause.what(), Cause.Code);
}

namespace {

std::mutex TimeSourceLock;
std::function<std::string()> TimeSource;
std::atomic<bool> TimeSourceSet{false};  // read first: the system clock takes no lock

std::string SystemTimeOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return "00:00:00";
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

}  // namespace

// Uses the installed source if there is one, copied under the lock and called outside it, and
// otherwise the system clock.
std::string ResultTimeOfDay() {
    if (!TimeSourceSet.load(std::memory_order_acquire)) return SystemTimeOfDay();
    std::function<std::string()> source;
    {
        std::lock_guard<std::mutex> guard(TimeSourceLock);
        source = TimeSource;
    }
    return source ? source() : SystemTimeOfDay();
}

// An empty Source brings the system clock back.
void SetResultTimeSource(std::function<std::string()> Source) {
    std::lock_guard<std::mutex> guard(TimeSourceLock);
    TimeSource = std::move(Source);
    TimeSourceSet.store(static_cast<bool>(TimeSource), std::memory_order_release);
}

// ---- composition fields ------------------------------------------------------------------

namespace {

bool Included(int v, TVolatileColumns Which) {
    switch (Which) {
        case TVolatileColumns::All: return true;
        case TVolatileColumns::NoSminus: return v != vSminus;
        case TVolatileColumns::NoOxygen: return v != vO;
    }
    return true;
}

// A template because the label tables differ in length; both count from 1, and only the first
// ElementsNo labels are read.
template <class Table>
void AddTwelve(TResultLine& Line, const Table& Labels, std::string_view Suffix) {
    for (int i = 1; i <= ElementsNo; ++i) {
        std::string label(Labels[i]);
        label += Suffix;
        Line.Text(label);
    }
}

}  // namespace

void AddMajorLabels(TResultLine& Line, const RArray<SV, 1, 12>& Labels, std::string_view Suffix) {
    AddTwelve(Line, Labels, Suffix);
}

void AddMajorLabels(TResultLine& Line, const RArray<SV, 1, 13>& Labels, std::string_view Suffix) {
    AddTwelve(Line, Labels, Suffix);
}

// Which must be the value given to AddVolatiles for the same table, or labels and values shift
// against each other.
void AddVolatileLabels(TResultLine& Line, const RArray<SV, 1, 8>& Labels, TVolatileColumns Which,
                       std::string_view Suffix) {
    for (int v : Selected_Volatiles) {
        if (!Included(v, Which)) continue;
        std::string label(Labels[v]);
        label += Suffix;
        Line.Text(label);
    }
}

void AddTraceLabels(TResultLine& Line, std::string_view Suffix) {
    for (int t : Selected_Traces) {
        std::string label(Trace_Labels[t]);
        label += Suffix;
        Line.Text(label);
    }
}

void AddMajors(TResultLine& Line, const TAnalysis& Analysis) {
    for (int i = 1; i <= ElementsNo; ++i) {
        // An element flagged in Und is written as 0 whatever Val holds.
        if (Analysis.Und[i])
            Line.Text("0");
        else
            Line.ContentWt(Analysis.Val[i]);
    }
}

void AddVolatiles(TResultLine& Line, const TAnalysis& Analysis, TVolatileColumns Which, bool OxideForm,
                  bool TinyOxygenOnly) {
    for (int v : Selected_Volatiles) {
        if (!Included(v, Which)) continue;
        const double value = Analysis.Volatiles[v].value;
        // In oxide form the default test also turns negative oxygen into 0, while TinyOxygenOnly
        // drops only values near zero: -0.3 is written as 0 in the first case and as -0.3 in the
        // second.
        if (OxideForm && v == vO && (TinyOxygenOnly ? std::fabs(value) < 1e-12 : value < 1e-12))
            Line.Text("0");
        else if (v == vO || (OxideForm && v == vH))  // O, and H2O in oxide form, are in wt%
            Line.ContentWt(value);
        else
            Line.ContentPpm(value);
    }
}

void AddTraces(TResultLine& Line, const TAnalysis& Analysis) {
    for (int t : Selected_Traces) Line.ContentPpm(Analysis.Trace_elements[t].value);
}

bool VolatileSelected(int v) {
    return std::find(Selected_Volatiles.begin(), Selected_Volatiles.end(), v) != Selected_Volatiles.end();
}

// The writers convert with a converter of their own: the conversions used
// here keep no state, and the shared one is left to the models.
TAnalysis ElementForm(const TAnalysis& Analysis) {
    TMoleConversions conv;
    // The conversions work in place, so they are given a copy and the caller's analysis keeps its
    // units.
    TAnalysis a = Analysis;
    conv.atom_wt(a);
    conv.wt_ppm(a);
    return a;
}

TAnalysis OxideForm(const TAnalysis& Analysis, std::string_view Phase, std::string& Report, double S4_in_Magma) {
    TMoleConversions conv;
    TAnalysis a = Analysis;
    Report = conv.Convert_to_Components(a, Phase, S4_in_Magma);
    return a;
}

TAssemblage OxideForm(const TAssemblage& Assemblage, std::string& Report) {
    TMoleConversions conv;
    TAssemblage s = Assemblage;
    Report.clear();
    for (TAnalysis& a : s.Data) {
        const std::string text = conv.Convert_to_Components(a, a.Phase, 0.0);
        // Each phase's text is followed by a full stop and a space, so a report that is not empty
        // ends with them.
        if (!text.empty()) Report += text + ". ";
    }
    return s;
}

// Gives the first match, or null when the phase is not there. The pointer leads into Assemblage
// and holds only while its Data is unchanged.
const TAnalysis* FindPhase(const TAssemblage& Assemblage, std::string_view Phase) {
    for (const TAnalysis& a : Assemblage.Data)
        if (a.Phase == Phase) return &a;
    return nullptr;
}

// Puts a carriage return between texts but not before the first: "A" and then "B" give "A\rB".
void AddReport(std::string& Report, std::string_view Text) {
    if (Text.empty()) return;
    if (!Report.empty()) Report += '\r';
    Report += Text;
}

}  // namespace klv
