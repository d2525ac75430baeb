#pragma once

#include <QApplication>
#include <QListWidget>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Failure messages show std::string values as text.
template <>
inline char* QTest::toString<std::string>(const std::string& text) {
    return qstrdup(text.c_str());
}

namespace ares::testing {

// What the windows would have told the operator in message boxes.
class MessageLog {
public:
    std::function<void(const std::string&)> Sink() {
        return [this](const std::string& text) { m_texts.push_back(text); };
    }
    const std::vector<std::string>& Texts() const { return m_texts; }
    size_t Count() const { return m_texts.size(); }
    void Clear() { m_texts.clear(); }

private:
    std::vector<std::string> m_texts;
};

// Acts as the operator on the next modal window once it is up. Whatever the actions leave
// open is hidden afterwards and reported in leftOpen, so that a failing test ends instead of
// waiting for an operator who never comes.
struct ModalVisit {
    bool ran = false;
    bool leftOpen = false;
};

inline std::shared_ptr<ModalVisit> OnNextModal(std::function<void(QWidget& window)> actions) {
    auto visit = std::make_shared<ModalVisit>();
    QTimer::singleShot(0, [visit, actions = std::move(actions)] {
        QWidget* window = QApplication::activeModalWidget();
        if (window == nullptr) return;
        visit->ran = true;
        actions(*window);
        if (window->isVisible()) {
            visit->leftOpen = true;
            window->hide();
        }
    });
    return visit;
}

// Offscreen unless the environment has chosen a platform.
inline void PreferOffscreenPlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The child of kind T that carries this object name, as the windows name their widgets. A
// name no child carries ends the run with a message naming it: the window and its tests
// disagree on a name.
template <typename T>
T& Child(const QObject& parent, const QString& name) {
    T* child = parent.findChild<T*>(name);
    if (child == nullptr) {
        qFatal("%s has no %s named \"%s\"", parent.metaObject()->className(),
               T::staticMetaObject.className(), qPrintable(name));
    }
    return *child;
}

inline QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// The row whose text, blanks around it aside, is text; -1 when there is none.
inline int RowOf(const QListWidget& list, const QString& text) {
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->text().trimmed() == text) return row;
    }
    return -1;
}

inline QPoint RowCentre(QListWidget& list, int row) {
    return list.visualItemRect(list.item(row)).center();
}

inline void ClickRow(QListWidget& list, int row) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowCentre(list, row));
}

// What the window system delivers for a double click: a click, then a second press that
// comes with the double-click event, then the release.
inline void DoubleClickRow(QListWidget& list, int row) {
    const QPoint at = RowCentre(list, row);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at);
}

}  // namespace ares::testing

// main() for one test class on a widgets application.
#define ARES_GUI_TEST_MAIN(TestClass)             \
    int main(int argc, char** argv) {             \
        ares::testing::PreferOffscreenPlatform(); \
        QApplication app(argc, argv);             \
        TestClass test;                           \
        return QTest::qExec(&test, argc, argv);   \
    }
