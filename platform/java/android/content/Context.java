package android.content;

/** Stand-in for Android's application context; the engine only holds it and hands it back to Java. */
public class Context {
    private final String name;

    public Context(String name) { this.name = name; }

    public String getName() { return name; }
}
