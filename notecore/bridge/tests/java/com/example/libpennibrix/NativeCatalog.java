package com.example.libpennibrix;

import java.lang.reflect.Array;
import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;

/**
 * What the tables over all natives read by reflection: the natives of
 * PenniBrixNote with their JNI signatures, and a text of any answer that two
 * answers can be compared by (records field by field, lists and arrays
 * element by element).
 */
public final class NativeCatalog {
    private NativeCatalog() {}

    /** One entry per native: name, then 'S' (static) or 'I', then the JNI signature, blank-separated. */
    public static String[] natives() {
        List<String> out = new ArrayList<>();
        for (Method m : PenniBrixNote.class.getDeclaredMethods()) {
            if (!Modifier.isNative(m.getModifiers())) continue;
            StringBuilder sig = new StringBuilder("(");
            for (Class<?> p : m.getParameterTypes()) sig.append(jniName(p));
            sig.append(')').append(jniName(m.getReturnType()));
            out.add(m.getName() + " " + (Modifier.isStatic(m.getModifiers()) ? "S" : "I") + " " + sig);
        }
        out.sort(Comparator.naturalOrder());
        return out.toArray(new String[0]);
    }

    private static String jniName(Class<?> c) {
        if (c == void.class) return "V";
        if (c == boolean.class) return "Z";
        if (c == byte.class) return "B";
        if (c == char.class) return "C";
        if (c == short.class) return "S";
        if (c == int.class) return "I";
        if (c == long.class) return "J";
        if (c == float.class) return "F";
        if (c == double.class) return "D";
        if (c.isArray()) return "[" + jniName(c.getComponentType());
        return "L" + c.getName().replace('.', '/') + ";";
    }

    /**
     * The answer as text: equal texts for answers that hold the same values.
     * Fields named skipped (a time, say) are left out.
     */
    public static String describe(Object value, String skipped) {
        StringBuilder out = new StringBuilder();
        describe(value, out, 0, skipped);
        return out.toString();
    }

    private static void describe(Object value, StringBuilder out, int depth, String skipped) {
        if (value == null) {
            out.append("null");
            return;
        }
        if (depth > 8) {
            out.append("...");
            return;
        }
        Class<?> c = value.getClass();
        if (value instanceof String) {
            out.append('"').append(value).append('"');
        } else if (value instanceof Number || value instanceof Boolean || value instanceof Character) {
            out.append(value);
        } else if (c.isArray()) {
            out.append('[');
            for (int i = 0; i < Array.getLength(value); ++i) {
                if (i > 0) out.append(',');
                describe(Array.get(value, i), out, depth + 1, skipped);
            }
            out.append(']');
        } else if (value instanceof List) {
            out.append('[');
            boolean first = true;
            for (Object e : (List<?>) value) {
                if (!first) out.append(',');
                first = false;
                describe(e, out, depth + 1, skipped);
            }
            out.append(']');
        } else if (value instanceof Map) {
            Map<String, Object> sorted = new TreeMap<>();
            for (Map.Entry<?, ?> e : ((Map<?, ?>) value).entrySet()) sorted.put(String.valueOf(e.getKey()), e.getValue());
            out.append('{');
            for (Map.Entry<String, Object> e : sorted.entrySet()) {
                out.append(e.getKey()).append('=');
                describe(e.getValue(), out, depth + 1, skipped);
                out.append(';');
            }
            out.append('}');
        } else {
            out.append(c.getSimpleName()).append('{');
            Field[] fields = c.getDeclaredFields();
            Arrays.sort(fields, Comparator.comparing(Field::getName));
            for (Field f : fields) {
                if (Modifier.isStatic(f.getModifiers()) || f.getName().equals(skipped)) continue;
                out.append(f.getName()).append('=');
                try {
                    f.setAccessible(true);
                    describe(f.get(value), out, depth + 1, skipped);
                } catch (ReflectiveOperationException | RuntimeException e) {
                    out.append('?');
                }
                out.append(';');
            }
            out.append('}');
        }
    }
}
