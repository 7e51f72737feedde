#include <QTest>
class T : public QObject { Q_OBJECT };
QTEST_MAIN(T)
#include "extrova_window_test.moc"
