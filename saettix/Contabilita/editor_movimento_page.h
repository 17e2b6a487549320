#pragma once
// Recording a new movement of a year. For now only the frame: it saves nothing and
// returns false.
#include "toolkit/pagina.h"

class EditorMovimentoPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit EditorMovimentoPage(qint64 idAnnoContabile, QWidget *genitore = nullptr);
    qint64 idAnnoContabile() const { return m_idAnno; }

protected:
    void costruisci(QWidget *area) override;

private:
    qint64 m_idAnno;
};
