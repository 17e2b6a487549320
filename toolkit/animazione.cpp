/*
 * Drives one double through a QVariantAnimation parented to the owner, feeding each value to the
 * step callback and running `fine` when it finishes. At most one animation is live: avvia() first
 * calls ferma(), which disconnects the old one so neither its steps nor its `fine` arrive later.
 * When motion is not allowed, the final value is applied synchronously instead.
 */
#include "toolkit/animazione.h"
#include "toolkit/tema.h"

#include <QVariantAnimation>

namespace tk {

Animazione::Animazione(QObject *proprietario, std::function<void(double)> passo)
    : m_proprietario(proprietario), m_passo(std::move(passo))
{
}

Animazione::~Animazione()
{
    // The owner deletes its children after this member is gone: cut the
    // callbacks first so none reaches a half-destroyed owner.
    if (m_anim) {
        QObject::disconnect(m_anim, nullptr, nullptr, nullptr);
        m_anim->stop();
        delete m_anim.data();
    }
}

bool Animazione::consentita(Animato animato)
{
    return animato == Animato::Si && GestoreTema::animazioni();
}

void Animazione::avvia(OpzioniAnimazione o, std::function<void()> fine)
{
    ferma();
    // A negative duration takes this immediate path too; with da 0 and a 1 the step is called
    // once, with 1.0.
    if (!consentita(o.animato) || o.durata.count() <= 0) {
        m_valore = o.a;
        if (m_passo) m_passo(o.a);
        if (fine) fine();
        return;
    }
    m_valore = o.da;
    auto *a = new QVariantAnimation(m_proprietario);
    m_anim = a;
    a->setStartValue(o.da);
    a->setEndValue(o.a);
    a->setDuration(int(o.durata.count()));
    a->setEasingCurve(o.curva);
    QObject::connect(a, &QVariantAnimation::valueChanged, a, [this](const QVariant &v) {
        m_valore = v.toDouble();
        if (m_passo) m_passo(m_valore);
    });
    QObject::connect(a, &QVariantAnimation::finished, a, [this, a, fine = std::move(fine)] {
        a->deleteLater();
        // A newer avvia() may already have replaced m_anim, so it is cleared only while it still
        // points at this animation; that keeps inCorso() accurate.
        if (m_anim == a) m_anim = nullptr;
        if (fine) fine();
    });
    a->start();
}

void Animazione::ferma()
{
    if (!m_anim) return;
    QVariantAnimation *a = m_anim;
    m_anim = nullptr;
    QObject::disconnect(a, nullptr, nullptr, nullptr);
    a->stop();
    a->deleteLater();
}

bool Animazione::inCorso() const
{
    return m_anim && m_anim->state() == QAbstractAnimation::Running;
}

} // namespace tk
