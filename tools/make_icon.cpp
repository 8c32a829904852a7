// Draws the application icon: a flat thermometer lying diagonally, bulb at the lower
// left, the body split lengthwise into a grey-blue and a dark navy half, the bulb and
// the lower column light blue, the upper column white.
// Usage: make-icon OUT.png [SIZE]   (SIZE in pixels, 512 when not given)
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <cstdlib>

namespace {

// Measures on a 512 by 512 canvas, the thermometer upright with its bulb at the bottom.
struct shape {
    double bodyHalfWidth, bodyTop, bulbY, bulbRadius;
    double columnHalfWidth, columnTop, fillTop, innerBulbRadius;
    bool split; // two-tone body
};

// The full drawing, as in resources/icon.png.
constexpr shape detailed{46, -230, 150, 82, 20, -200, -40, 56, true};

// Below about 32 pixels the thin column and the two-tone body shrink to a pixel or less
// and blur into one smudge: a stouter, shorter thermometer in one body colour keeps the
// column, the bulb and the empty upper column apart.
constexpr shape bold{84, -240, 140, 118, 38, -204, -10, 74, false};

QImage draw(int size, const shape& s) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 512.0, size / 512.0);
    // Draw upright along the y axis, then turn it so the bulb ends at the lower left.
    p.translate(256, 256);
    p.rotate(45);

    const QColor greyBlue(0x7d, 0x93, 0xb2), navy(0x1f, 0x2a, 0x4d);
    const QColor lightBlue(0x5c, 0xc8, 0xff), white(0xff, 0xff, 0xff);

    const double w = s.bodyHalfWidth;
    QPainterPath body;
    body.addRoundedRect(QRectF(-w, s.bodyTop, 2 * w, s.bulbY - 20 - s.bodyTop), w, w);
    body.addEllipse(QPointF(0, s.bulbY), s.bulbRadius, s.bulbRadius);
    body.setFillRule(Qt::WindingFill);
    body = body.simplified();

    if (s.split) {
        // Lengthwise split: the left half (upper-left once turned) grey-blue, the right navy.
        p.save();
        p.setClipRect(QRectF(-300, -300, 300, 600));
        p.fillPath(body, greyBlue);
        p.restore();
        p.save();
        p.setClipRect(QRectF(0, -300, 300, 600));
        p.fillPath(body, navy);
        p.restore();
    } else {
        p.fillPath(body, navy);
    }

    const double c = s.columnHalfWidth;
    const double columnBottom = s.bulbY - 20;
    p.setPen(Qt::NoPen);
    p.setBrush(white);
    p.drawRoundedRect(QRectF(-c, s.columnTop, 2 * c, columnBottom - s.columnTop), c, c);
    p.setBrush(lightBlue);
    p.drawRoundedRect(QRectF(-c, s.fillTop, 2 * c, columnBottom - s.fillTop), c, c);
    p.drawEllipse(QPointF(0, s.bulbY), s.innerBulbRadius, s.innerBulbRadius);
    p.end();
    return image;
}

} // namespace

int main(int argc, char** argv) {
    const int size = argc == 3 ? std::atoi(argv[2]) : 512;
    if (argc < 2 || argc > 3 || size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: make-icon OUT.png [SIZE]   (16 to 1024, default 512)\n");
        return 2;
    }
    // Painting into a QImage needs no application object, and without one the build
    // prints no platform warnings.
    const QImage image = draw(size, size < 32 ? bold : detailed);
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "make-icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
