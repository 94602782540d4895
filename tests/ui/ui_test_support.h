#pragma once
// The window tests' frame: one application object, a window started as the
// program starts it in a temporary working folder, scripted boxes and file
// dialogs, a mouse press, and a controller that tests can drive.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "core/program_state.h"
#include "ui/main_window.h"
#include "ui/run_control.h"
#include "ui/startup.h"

namespace klv::test {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Processes events until Done() holds; false when it did not within the
// safety limit (a hang, not a measurement).
inline bool WaitUntil(const std::function<bool()>& Done, int LimitMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!Done()) {
        if (clock.elapsed() > LimitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// What the window showed in its boxes and which files its dialogs "chose".
struct TScriptedDialogs {
    std::mutex mutex;
    QStringList information;
    std::deque<QString> openNames;
    std::deque<QString> saveNames;
    std::vector<TFileDialogRequest> openRequests;
    std::vector<TFileDialogRequest> saveRequests;
    bool abortAnswer = true;
    std::function<void(const QString&)> onInformation;

    TWindowDialogs Make() {
        TWindowDialogs d;
        d.Information = [this](const QString& text) {
            {
                std::lock_guard<std::mutex> guard(mutex);
                information << text;
            }
            if (onInformation) onInformation(text);
        };
        d.AbortOrIgnore = [this](const QString&) { return abortAnswer; };
        d.YesNo = [](const QString&) { return false; };
        d.OpenFileName = [this](const TFileDialogRequest& r) {
            openRequests.push_back(r);
            if (openNames.empty()) return QString();
            QString n = openNames.front();
            openNames.pop_front();
            return n;
        };
        d.SaveFileName = [this](const TFileDialogRequest& r) {
            saveRequests.push_back(r);
            if (saveNames.empty()) return QString();
            QString n = saveNames.front();
            saveNames.pop_front();
            return n;
        };
        return d;
    }
    QStringList Information() {
        std::lock_guard<std::mutex> guard(mutex);
        return information;
    }
};

// A controller whose thread runs Body until it returns or is stopped.
class TFakeController : public TRunController {
public:
    struct TShared {
        std::atomic<int> created{0};
        std::atomic<bool> workersStopped{false};
        std::atomic<bool> controllerStopped{false};
        std::atomic<bool> finished{false};
        std::atomic<bool> release{false};  // lets a waiting body end
        std::string lastOption;
    };
    using TBody = std::function<void(TFakeController&)>;

    TFakeController(std::shared_ptr<TShared> Shared, TBody Body) : shared_(std::move(Shared)), body_(std::move(Body)) {}
    ~TFakeController() override {
        if (thread_.joinable()) thread_.join();
    }
    void Start() override {
        thread_ = std::thread([this] {
            if (body_) body_(*this);
            shared_->finished = true;
            finished_ = true;
        });
    }
    void TerminateThreads() override { shared_->workersStopped = true; }
    void Terminate() override { shared_->controllerStopped = true; }
    bool Finished() const override { return finished_.load(); }
    void WaitFor() override {
        if (thread_.joinable()) thread_.join();
    }
    bool Stopped() const { return shared_->workersStopped || shared_->controllerStopped; }
    TShared& Shared() { return *shared_; }

private:
    std::shared_ptr<TShared> shared_;
    TBody body_;
    std::thread thread_;
    std::atomic<bool> finished_{false};
};

inline TRunControllerFactory FakeFactory(std::shared_ptr<TFakeController::TShared> Shared,
                                         TFakeController::TBody Body) {
    return [Shared, Body](const std::string& option) -> std::unique_ptr<TRunController> {
        Shared->created++;
        Shared->lastOption = option;
        Shared->finished = false;
        return std::make_unique<TFakeController>(Shared, Body);
    };
}

inline void PressMouse(QWidget* Widget, Qt::MouseButton Button = Qt::LeftButton) {
    const QPointF local(Widget->width() / 2.0, Widget->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, local, Widget->mapToGlobal(local), Button, Button, Qt::NoModifier);
    QCoreApplication::sendEvent(Widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, Widget->mapToGlobal(local), Button, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(Widget, &release);
}

// A window started as the program starts it, in a fresh working folder.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        namespace fs = std::filesystem;
        home_ = fs::current_path();
        dir_ = fs::temp_directory_path() /
               ("klv_ui_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
        ResetProgramState();
        PrepareFolder();
        window = Start();
    }
    // Starts the program as it starts, with the scripted dialogs.
    std::unique_ptr<Tfrm_main> Start() {
        return StartProgram([this](Tfrm_main& w) {
            w.SetDialogs(dialogs.Make());
            PrepareWindow(w);
        });
    }
    void TearDown() override {
        if (window) {
            window->close();
            EndProgram(std::move(window));
        }
        ResetProgramState();
        std::filesystem::current_path(home_);
        std::filesystem::remove_all(dir_);
    }
    // Files the working folder holds before start-up.
    virtual void PrepareFolder() {}
    // Runs on the new window before the defaults are applied.
    virtual void PrepareWindow(Tfrm_main&) {}

    std::string Dir() const { return dir_.string() + "/"; }
    template <class T>
    T* Control(const char* name) {
        T* c = window->Control<T>(QString::fromUtf8(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    TScriptedDialogs dialogs;
    std::unique_ptr<Tfrm_main> window;

private:
    std::filesystem::path home_;
    std::filesystem::path dir_;
    static inline int counter_ = 0;
};

}  // namespace klv::test
