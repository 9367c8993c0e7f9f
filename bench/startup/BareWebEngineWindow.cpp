// The yardstick of the start-up benchmark: the least a Qt WebEngine window
// program does before its window shows (one view, one address, shown).
//   tovanu_bare_webengine [URL]
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWebEngineView view;
    view.setWindowTitle(QStringLiteral("Bare WebEngine window"));
    view.resize(804, 602);
    view.setUrl(QUrl(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("about:blank")));
    view.show();
    return app.exec();
}
