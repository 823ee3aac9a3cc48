package zem.android;

import java.lang.reflect.Constructor;
import java.lang.reflect.Executable;
import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;

/**
 * Finds the public member that a native caller means by a name and its arguments, and
 * describes its types, so that the caller can make the call through JNI.
 *
 * <p>Arguments are described by one character each: 'N' null, 'Z' a boolean, 'I' an int, 'S' a
 * String, 'L' the object at the same place in the argument array. A boolean, int or String fits
 * its primitive (or String) parameter best and a wider reference type (Boolean, Integer,
 * Number, CharSequence, Object) less well; an object fits any parameter it is an instance of,
 * its own class best. Of the members that take every argument the best fitting one is chosen;
 * on a tie the one whose parameter types are the more specific (a null argument prefers a
 * String parameter to an Object one), else either.
 */
public final class MemberLookup {
  private MemberLookup() {}

  /** The public method, or null when none takes these arguments. */
  public static Method findMethod(Class<?> cls, String name, boolean isStatic, String kinds, Object[] args) {
    Method best = null;
    int bestScore = -1;
    for (Method m : cls.getMethods()) {
      if (!m.getName().equals(name) || Modifier.isStatic(m.getModifiers()) != isStatic) continue;
      int s = score(m.getParameterTypes(), kinds, args);
      if (s > bestScore || (s == bestScore && s >= 0 && moreSpecific(m.getParameterTypes(), best.getParameterTypes()))) {
        best = m;
        bestScore = s;
      }
    }
    return best;
  }

  /** The public constructor, or null when none takes these arguments. */
  public static Constructor<?> findConstructor(Class<?> cls, String kinds, Object[] args) {
    if (Modifier.isAbstract(cls.getModifiers())) return null;
    Constructor<?> best = null;
    int bestScore = -1;
    for (Constructor<?> c : cls.getConstructors()) {
      int s = score(c.getParameterTypes(), kinds, args);
      if (s > bestScore || (s == bestScore && s >= 0 && moreSpecific(c.getParameterTypes(), best.getParameterTypes()))) {
        best = c;
        bestScore = s;
      }
    }
    return best;
  }

  /** The public static field, or null. */
  public static Field findStaticField(Class<?> cls, String name) {
    try {
      Field f = cls.getField(name);
      return Modifier.isStatic(f.getModifiers()) ? f : null;
    } catch (NoSuchFieldException e) {
      return null;
    }
  }

  /**
   * The result type followed by the parameter types, one character each: 'V' void, the JNI
   * letters of the primitive types (Z B C S I J F D), 'T' String and 'L' any other reference.
   */
  public static String shape(Executable member) {
    StringBuilder s = new StringBuilder();
    s.append(member instanceof Method ? letter(((Method) member).getReturnType()) : 'V');
    for (Class<?> p : member.getParameterTypes()) s.append(letter(p));
    return s.toString();
  }

  /** The field's type as one character, as in shape. */
  public static String fieldShape(Field field) {
    return String.valueOf(letter(field.getType()));
  }

  private static char letter(Class<?> t) {
    if (t == void.class) return 'V';
    if (t == boolean.class) return 'Z';
    if (t == byte.class) return 'B';
    if (t == char.class) return 'C';
    if (t == short.class) return 'S';
    if (t == int.class) return 'I';
    if (t == long.class) return 'J';
    if (t == float.class) return 'F';
    if (t == double.class) return 'D';
    if (t == String.class) return 'T';
    return 'L';
  }

  // Every parameter of a is of the type of b's, or of a subtype of it, and they differ.
  private static boolean moreSpecific(Class<?>[] a, Class<?>[] b) {
    boolean differ = false;
    for (int i = 0; i < a.length; ++i) {
      if (!b[i].isAssignableFrom(a[i])) return false;
      differ |= a[i] != b[i];
    }
    return differ;
  }

  private static int score(Class<?>[] params, String kinds, Object[] args) {
    if (params.length != kinds.length()) return -1;
    int total = 0;
    for (int i = 0; i < params.length; ++i) {
      int s = fit(params[i], kinds.charAt(i), args[i]);
      if (s < 0) return -1;
      total += s;
    }
    return total;
  }

  private static int fit(Class<?> p, char kind, Object arg) {
    switch (kind) {
      case 'N':
        return p.isPrimitive() ? -1 : 1;
      case 'Z':
        return p == boolean.class ? 2 : p.isAssignableFrom(Boolean.class) ? 1 : -1;
      case 'I':
        return p == int.class ? 2 : p.isAssignableFrom(Integer.class) ? 1 : -1;
      case 'S':
        return p == String.class ? 2 : p.isAssignableFrom(String.class) ? 1 : -1;
      case 'L':
        if (p.isPrimitive() || arg == null) return -1;
        return p == arg.getClass() ? 2 : p.isInstance(arg) ? 1 : -1;
      default:
        return -1;
    }
  }
}
