// Stands in for the desktop's URL opener, so that a test sees what the
// window asked to open and no browser starts.
#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace kalmo::test {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;

public slots:
    void Catch(const QUrl& url) { urls.append(url); }
};

}  // namespace kalmo::test
