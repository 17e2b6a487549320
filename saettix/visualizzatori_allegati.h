#pragma once
// Opening an attachment whose content is in memory: pictures, PDF documents and
// plain text in viewers of our own, a short list of safe document and picture
// types through the system (written under a folder of ours in the temporary
// directory), anything else refused with the orange "Nessuna app compatibile con"
// (each caller may give its own texts).
//
//     co_await apriAllegato(this, voce);      // voce.b64 holds the content
//     TK_ESCI_SE_CHIUSA(g);
#include "trasferimento_a_pacchetti.h"

#include "toolkit/pagina.h"

#include <QByteArray>
#include <QCoroTask>
#include <QGraphicsView>
#include <QString>

#include <optional>

class QGraphicsPixmapItem;

// Pan and zoom between 0.5 and 5 times the fitted size (wheel, pinch, drag).
class VistaZoom : public QGraphicsView
{
    Q_OBJECT
public:
    explicit VistaZoom(QWidget *genitore = nullptr);
    void impostaImmagine(const QImage &img);
    double zoom() const { return m_zoom; }      // relative to the fitted size
    void impostaZoom(double z);

protected:
    void wheelEvent(QWheelEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool viewportEvent(QEvent *e) override;

private:
    void applica();
    QGraphicsPixmapItem *m_elemento = nullptr;
    double m_zoom = 1.0;
};

class VisualizzatoreImmagine : public tk::Pagina
{
    Q_OBJECT
public:
    explicit VisualizzatoreImmagine(QByteArray contenuto, QWidget *genitore = nullptr);
    VistaZoom *vista() const { return m_vista; }

protected:
    void costruisci(QWidget *area) override;

private:
    QByteArray contenuto;
    VistaZoom *m_vista;
};

class VisualizzatorePdf : public tk::Pagina
{
    Q_OBJECT
public:
    VisualizzatorePdf(QByteArray contenuto, QString nomeFile, QWidget *genitore = nullptr);

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    QCoro::Task<> crea();
    QByteArray contenuto;
    QString nomeFile;
    QPointer<QWidget> m_vista;
};

class VisualizzatoreTesto : public tk::Pagina
{
    Q_OBJECT
public:
    VisualizzatoreTesto(QByteArray contenuto, QString nomeFile, QWidget *genitore = nullptr);
    QString testoMostrato() const;

protected:
    void costruisci(QWidget *area) override;

private:
    QByteArray contenuto;
    QString nomeFile;
};

namespace allegati {

// Strict base64 (no stray characters); nullopt when invalid.
std::optional<QByteArray> decodificaBase64(const QString &b64);

// Types handed to the system: documents and pictures that run nothing.
bool apribileDalSistema(const QString &estensione);
// A safe base name for `nome` with extension `estensione` (see the .cpp).
QString nomeSicuro(const QString &nome, const QString &estensione);
// Our owner-only folder under the temporary directory ("" when it cannot be made).
QString cartellaTemporanea();

} // namespace allegati

// The messages of an opening that fails.
struct TestiApertura
{
    // Orange, followed by the extension: no application for the type.
    QString nessunaApp = QStringLiteral("Nessuna app compatibile con ");
    // Red: the temporary file could not be written or opened; empty: a console line only.
    QString erroreApertura;
};

// Opens `voce` (its b64 present) from `da` as the rules above say.
QCoro::Task<> apriAllegato(tk::Pagina *da, VoceAllegato voce, TestiApertura testi = {});
