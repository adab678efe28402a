// Serves the DDE topic TideDde under the service given, as a started IDE
// would, after a short delay; writes the first macro it is sent and its own
// arguments to a file, one a line, and ends. Ends on its own after 20 s.
//
//   tesmodde_test_server SERVICE OUTPUT-FILE [ARGUMENT...]

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

#include "platform/dde_server.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) {
    std::fputs("usage: tesmodde_test_server SERVICE OUTPUT-FILE [ARGUMENT...]\n", stderr);
    return 2;
  }
  tesmo::DdeServerConv conv("TideDde");
  tesmo::DdeServerItem item("DdeServerItem1");
  item.Text = "TesmoIDE";
  conv.addItem(&item);
  QObject::connect(&conv, &tesmo::DdeServerConv::ExecuteMacro, [&](const QString& macro) {
    QFile out(args[2]);
    if (out.open(QIODevice::WriteOnly)) {
      out.write(QFile::encodeName(macro) + "\n");
      for (qsizetype i = 3; i < args.size(); ++i) out.write(QFile::encodeName(args[i]) + "\n");
    }
    // Ends once the answer has surely gone out.
    QTimer::singleShot(200, [] { QCoreApplication::exit(0); });
  });
  // A program takes a moment to start serving; the client must wait for it.
  QTimer::singleShot(300, [&] {
    if (conv.registerService(args[1]) != tesmo::DdeServerConv::Registration::Serving) QCoreApplication::exit(1);
  });
  QTimer::singleShot(20000, [] { QCoreApplication::exit(3); });
  return app.exec();
}
