import android.graphics.Bitmap;
import com.example.libpennibrix.PenniBrixNote;

/**
 * Renders one page of a note, mark or sticker file into a PNG picture the way
 * the tablet's note application shows a page: it loads the engine, asks it
 * for the page in a bitmap of the screen's page size (getPageBitmap) and
 * saves the bitmap (bitmapSaveAsPng).
 *
 * Usage: RenderPage NOTE PAGE OUT.png [WIDTH HEIGHT]
 * The bitmap is 1404 x 1872 unless WIDTH and HEIGHT are given; a page of
 * another size is scaled to fill it.
 */
public final class RenderPage {
    private RenderPage() {}

    public static void main(String[] args) {
        if (args.length != 3 && args.length != 5) {
            System.err.println("usage: RenderPage NOTE PAGE OUT.png [WIDTH HEIGHT]");
            System.exit(2);
        }
        final String note = args[0];
        final int page;
        final int width;
        final int height;
        try {
            page = Integer.parseInt(args[1]);
            width = args.length == 5 ? Integer.parseInt(args[3]) : 1404;
            height = args.length == 5 ? Integer.parseInt(args[4]) : 1872;
        } catch (NumberFormatException e) {
            System.err.println("RenderPage: PAGE, WIDTH and HEIGHT are whole numbers");
            System.exit(2);
            return;
        }
        if (width <= 0 || height <= 0) {
            System.err.println("RenderPage: WIDTH and HEIGHT must be positive");
            System.exit(2);
        }

        PenniBrixNote.loadEngine();
        Bitmap bitmap = Bitmap.createBitmap(width, height, Bitmap.Config.ARGB_8888);
        if (!PenniBrixNote.getPageBitmap(note, page, bitmap)) {
            System.err.println("RenderPage: page " + page + " of " + note + " cannot be rendered");
            System.exit(1);
        }
        if (!PenniBrixNote.bitmapSaveAsPng(bitmap, args[2])) {
            System.err.println("RenderPage: cannot write " + args[2]);
            System.exit(1);
        }
        System.out.println(args[2] + ": page " + page + " of " + note + ", " + width + " x " + height);
    }
}
