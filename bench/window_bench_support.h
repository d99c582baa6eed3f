#pragma once
// What the window benchmarks share: dialogs that choose the file at once, the
// main window over the whole screen, and a main that runs them offscreen on
// each file of VIMOREL_BENCH_FILES.

#include "bench_support.h"

#include "form_dialogs.h"
#include "unit1.h"

#include <QApplication>
#include <QScreen>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace vimorel::bench {

// Chooses the file at once; a message box is an error of the run.
class TBenchDialogs final : public TFormDialogs {
public:
    QString file;
    QString error;
    std::optional<QString> ChooseFile(QFileDialog &) override { return file; }
    void ShowMessageBox(QMessageBox &box) override { error = box.text(); }
    QPrinter *ChoosePrinter(QPrintDialog &) override { return nullptr; }
};

// The main window over the screen, shown, whose dialogs are `dialogs` (kept by the window).
inline std::unique_ptr<TForm1> ShownForm(const std::string &file, TBenchDialogs *&dialogs) {
    auto owned = std::make_unique<TBenchDialogs>();
    dialogs = owned.get();
    dialogs->file = QString::fromStdString(file);
    auto form = std::make_unique<TForm1>(std::move(owned));
    form->setGeometry(form->screen()->availableGeometry());
    form->show();
    return form;
}

// A window benchmark's main: offscreen unless the environment says otherwise,
// `registerFile` for each file, then the benchmarks.
template <class TRegister> int RunWindowBenchmarks(int argc, char **argv, TRegister registerFile) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<std::string> files = BenchFiles();
    if (files.empty())
        std::cerr << "VIMOREL_BENCH_FILES not set: nothing to run\n";
    for (const std::string &file : files)
        registerFile(file);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace vimorel::bench
