// Kelvatun: the program's entry.

#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <iostream>

#include "ui/main_window.h"
#include "ui/startup.h"

int main(int argc, char** argv) {
    // Created outside the try block because Qt needs it before any widget exists, and because the
    // handler below still needs it alive to show the message box.
    QApplication app(argc, argv);
    try {
        auto window = klv::StartProgram();
        window->show();
        const int result = app.exec();
        klv::EndProgram(std::move(window));
        return result;
    } catch (const std::exception& e) {
        std::cerr << "Kelvatun could not start: " << e.what() << '\n';
        QMessageBox::critical(nullptr, QStringLiteral("Kelvatun"), QString::fromUtf8(e.what()));
        return 1;
    }
}
