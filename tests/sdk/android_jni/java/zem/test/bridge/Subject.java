package zem.test.bridge;

import java.util.ArrayList;
import java.util.List;

/** Members of every shape the bridge's tests call: overloads, results, fields, failures. */
public class Subject {
  public static String greeting = "hello";
  public static int answer = 42;
  public static boolean flag = true;
  public static short smallNumber = -7;
  public static char letter = 'A';
  public static Object nothing = null;
  public static Object boxed = Integer.valueOf(9);
  public static long big = 1L;
  public static final Subject shared = new Subject("shared");
  private static int hidden = 1;
  public int instanceField = 3;

  private final String made;

  public Subject() {
    made = "()";
  }

  public Subject(String s) {
    made = "(String " + s + ")";
  }

  public Subject(int i) {
    made = "(int " + i + ")";
  }

  public Subject(boolean b) {
    made = "(boolean " + b + ")";
  }

  public Subject(Object o) {
    made = "(Object " + o + ")";
  }

  public Subject(String s, int i) {
    made = "(String " + s + ", int " + i + ")";
  }

  public String made() {
    return made;
  }

  @Override
  public String toString() {
    return "Subject" + made;
  }

  // Overloads: the exact primitive or String fits best.
  public String pick(int i) {
    return "int " + i;
  }

  public String pick(Object o) {
    return "Object " + o;
  }

  public String pick(String s) {
    return "String " + s;
  }

  public String pick(boolean b) {
    return "boolean " + b;
  }

  public String pick(Subject s) {
    return "Subject " + s.made;
  }

  // Only wider parameters.
  public String wide(Number n) {
    return "Number " + n;
  }

  public String wide(CharSequence s) {
    return "CharSequence " + s;
  }

  public String wideFlag(Boolean b) {
    return "Boolean " + b;
  }

  public String nullable(String s) {
    return s == null ? "null" : s;
  }

  public int add(int a, int b) {
    return a + b;
  }

  public boolean not(boolean b) {
    return !b;
  }

  public short shortResult() {
    return -2;
  }

  public byte byteResult() {
    return 5;
  }

  public char charResult() {
    return 'z';
  }

  public long longResult() {
    return 1L;
  }

  public double doubleResult() {
    return 1.5;
  }

  public Object nullResult() {
    return null;
  }

  public Object boxedResult() {
    return Integer.valueOf(7);
  }

  public Object booleanResult() {
    return Boolean.TRUE;
  }

  public Subject child(String s) {
    return new Subject(s);
  }

  public void fail(String message) {
    throw new IllegalStateException(message);
  }

  public void longParameter(long value) {}

  public static int twice(int i) {
    return 2 * i;
  }

  public static Object self(Object o) {
    return o;
  }

  public static String echo(String s) {
    return s;
  }

  public static int length(String s) {
    return s.length();
  }

  public static int codePoint(String s, int index) {
    return s.codePointAt(index);
  }

  public static String fromCodePoints(int a, int b) {
    return new String(new int[] {a, b}, 0, 2);
  }

  public static String loneSurrogate() {
    return "a\uD800b";
  }

  private static final List<Object> calls = new ArrayList<>();

  public static synchronized void note(String s) {
    calls.add(s);
  }

  public static synchronized int notes() {
    return calls.size();
  }
}
