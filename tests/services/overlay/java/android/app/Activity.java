package android.app;

/** The platform's activity class, as far as the fake plug-in's signatures need it. */
public class Activity {}
